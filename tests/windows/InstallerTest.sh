#!/usr/bin/env bash
# The Windows release as a user meets it, under Wine (not on Windows), in the run's fresh prefix:
#   - the zip holds the read-me, the licences and each plug-in;
#   - a silent install puts each plug-in where the read-me says, byte for byte as in the zip, with
#     the documents and a registered uninstaller;
#   - Steinberg's validator passes on the installed VST3 bundle;
#   - a silent uninstall leaves the prefix's program folders and the registry as they were.
#   InstallerTest.sh <dist dir> <package.env> <validator.exe>
set -uo pipefail
dist=$1 env_file=$2 validator=$3
source "$env_file"
export WINEPREFIX="${KELTO_WINEPREFIX:?the prefix is made by the windows_wine_prefix fixture}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    wineserver -k 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

zip="$dist/$KELTO_WINDOWS_ZIP_FILE" setup="$dist/$KELTO_WINDOWS_SETUP_FILE"
for file in "$zip" "$setup"; do
    [ -f "$file" ] || fail "no $file: the test command runs bash scripts/package.sh before the tests"
done
(cd "$dist" && grep -F -e "$KELTO_WINDOWS_ZIP_FILE" -e "$KELTO_WINDOWS_SETUP_FILE" SHA256SUMS | sha256sum -c --quiet) ||
    fail "SHA256SUMS does not cover the Windows packages with their checksums"
[ "$(cd "$dist" && grep -c -F -e "$KELTO_WINDOWS_ZIP_FILE" -e "$KELTO_WINDOWS_SETUP_FILE" SHA256SUMS)" = 2 ] ||
    fail "SHA256SUMS lacks a Windows package"

mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
top="$work/zip/$KELTO_WINDOWS_PACKAGE_NAME"
for doc in README.txt LICENSE.txt; do
    [ -s "$top/$doc" ] || fail "the zip has no $doc"
done
[ -n "$(ls "$top/third-party/"*.txt 2>/dev/null)" ] || fail "the zip has no third-party licences"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"

drive_c="$WINEPREFIX/drive_c"
common="$drive_c/Program Files/Common Files"
program_dir="$drive_c/Program Files/$KELTO_COMPANY_NAME/$KELTO_PRODUCT_NAME"
key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$KELTO_PRODUCT_NAME"
listing() { (cd "$drive_c" && find "Program Files" "ProgramData" 2>/dev/null | LC_ALL=C sort); }
wineserver -w
listing >"$work/before"
wine reg query "$key" >/dev/null 2>&1 && fail "the uninstaller is registered before the install"

wine "$setup" /S || fail "the silent install failed (exit $?)"
wineserver -w

while IFS='|' read -r format name _; do
    [ -n "$format" ] || continue
    where="C:\\Program Files\\Common Files\\$format\\$name"
    grep -qF "$where" "$top/README.txt" || fail "the read-me does not say where the $format goes ($where)"
    [ -e "$common/$format/$name" ] || fail "the installer put no $format at $where"
    diff -r "$top/$format/$name" "$common/$format/$name" >/dev/null ||
        fail "the installed $format differs from the zip's"
    echo "installed: $where"
done <<<"$KELTO_WINDOWS_PLUGINS"
for doc in README.txt LICENSE.txt uninstall.exe; do
    [ -f "$program_dir/$doc" ] || fail "no $doc in the program folder"
done
wine reg query "$key" /v QuietUninstallString >"$work/key" 2>&1 || fail "no uninstaller registered under $key"
grep -q "uninstall.exe" "$work/key" || fail "the registered uninstaller is not the program folder's"

wine "$validator" -e "C:\\Program Files\\Common Files\\VST3\\$KELTO_PRODUCT_NAME.vst3" >"$work/validator.log" 2>&1
grep -E "Result: [0-9]+ tests passed, 0 tests failed" "$work/validator.log" ||
    { tail -n 30 "$work/validator.log"; fail "the validator did not pass on the installed bundle"; }
wineserver -w

wine "C:\\Program Files\\$KELTO_COMPANY_NAME\\$KELTO_PRODUCT_NAME\\uninstall.exe" /S ||
    fail "the silent uninstall failed (exit $?)"
# The uninstaller runs on from a copy of itself; wait for it.
wineserver -w
listing >"$work/after"
diff "$work/before" "$work/after" || fail "the uninstall left files behind (above)"
wine reg query "$key" >/dev/null 2>&1 && fail "the uninstaller is still registered"
echo "installed, validated and removed without a trace: $KELTO_WINDOWS_SETUP_FILE"
