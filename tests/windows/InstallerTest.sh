#!/usr/bin/env bash
# The Windows release as a user meets it, under Wine (not on Windows), in the run's fresh prefix:
#   - the zip holds the read-me, the licences, each plug-in and the application;
#   - a silent install puts each plug-in where the read-me says and the application into the
#     program folder, byte for byte as in the zip, with the documents, a Start menu entry for every
#     user and a registered uninstaller;
#   - Steinberg's validator passes on the installed VST3 bundle;
#   - a second silent install of the same release over it leaves the same files and one
#     registered uninstaller;
#   - a silent uninstall leaves the prefix's program folders and the registry as they were.
#   InstallerTest.sh <dist dir> <package.env> <validator.exe>
set -uo pipefail
dist=$1 env_file=$2 validator=$3
source "$env_file"
export WINEPREFIX="${KELTO_WINEPREFIX:?the prefix is made by the windows_wine_prefix fixture}"
# No menu entries for the Linux desktop from the Start menu entry (Wine's menu builder would write
# them into the user's home).
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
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
[ -s "$top/$KELTO_WINDOWS_APP_FILE" ] || fail "the zip has no $KELTO_WINDOWS_APP_FILE"
grep -qF "$KELTO_WINDOWS_APP_FILE" "$top/README.txt" || fail "the read-me does not name the application"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"

drive_c="$WINEPREFIX/drive_c"
common="$drive_c/Program Files/Common Files"
program_dir="$drive_c/Program Files/$KELTO_COMPANY_NAME/$KELTO_PRODUCT_NAME"
key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$KELTO_PRODUCT_NAME"
start_menu_entry="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$KELTO_COMPANY_NAME/$KELTO_PRODUCT_NAME.lnk"
listing() { (cd "$drive_c" && find "Program Files" "ProgramData" 2>/dev/null | LC_ALL=C sort); }
# The registry as Wine keeps it on disk once its server has ended: the names of the keys an
# installer writes to (the uninstall entries, anything named after the product or its maker; Wine
# itself changes others meanwhile), and the uninstall entries (either registry view) that bear the
# product's name.
registry_keys() {
    grep -o '^\[[^]]*\]' "$WINEPREFIX/system.reg" |
        grep -F -e '\\CurrentVersion\\Uninstall' -e "$KELTO_PRODUCT_NAME" -e "$KELTO_COMPANY_NAME" | LC_ALL=C sort
}
uninstall_entries() {
    awk -v entry="\"DisplayName\"=\"$KELTO_PRODUCT_NAME\"" '
        /^\[/ { inside = index($0, "\\\\CurrentVersion\\\\Uninstall\\\\") > 0 }
        inside && $0 == entry { count++ }
        END { print count + 0 }' "$WINEPREFIX/system.reg"
}
wineserver -w
listing >"$work/before"
registry_keys >"$work/keys-before"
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
cmp -s "$top/$KELTO_WINDOWS_APP_FILE" "$program_dir/$KELTO_WINDOWS_APP_FILE" ||
    fail "the installed $KELTO_WINDOWS_APP_FILE is not the zip's"
[ -s "$start_menu_entry" ] || fail "no Start menu entry for every user at $start_menu_entry"
# A shortcut names its target among binary fields, in UTF-16 too: without the zero bytes, the name.
[[ "$(tr -d '\0' <"$start_menu_entry")" == *"$KELTO_WINDOWS_APP_FILE"* ]] ||
    fail "the Start menu entry does not start $KELTO_WINDOWS_APP_FILE"
echo "installed: the application and its Start menu entry"
wine reg query "$key" /v QuietUninstallString >"$work/key" 2>&1 || fail "no uninstaller registered under $key"
grep -q "uninstall.exe" "$work/key" || fail "the registered uninstaller is not the program folder's"

wine "$validator" -e "C:\\Program Files\\Common Files\\VST3\\$KELTO_PRODUCT_NAME.vst3" >"$work/validator.log" 2>&1
grep -E "Result: [0-9]+ tests passed, 0 tests failed" "$work/validator.log" ||
    { tail -n 30 "$work/validator.log"; fail "the validator did not pass on the installed bundle"; }
wineserver -w

# The same release again over it: the same files, one entry.
listing >"$work/installed"
[ "$(uninstall_entries)" = 1 ] || fail "$(uninstall_entries) uninstall entries named $KELTO_PRODUCT_NAME after the install"
wine "$setup" /S || fail "the silent install over the installation failed (exit $?)"
wineserver -w
listing >"$work/reinstalled"
diff "$work/installed" "$work/reinstalled" || fail "installing again changed the installed files (above)"
[ "$(uninstall_entries)" = 1 ] || fail "$(uninstall_entries) uninstall entries named $KELTO_PRODUCT_NAME after installing again"
cmp -s "$top/$KELTO_WINDOWS_APP_FILE" "$program_dir/$KELTO_WINDOWS_APP_FILE" ||
    fail "the application installed again is not the zip's"
echo "installed again over it: the same files and one uninstall entry"

wine "C:\\Program Files\\$KELTO_COMPANY_NAME\\$KELTO_PRODUCT_NAME\\uninstall.exe" /S ||
    fail "the silent uninstall failed (exit $?)"
# The uninstaller runs on from a copy of itself; wait for it.
wineserver -w
listing >"$work/after"
diff "$work/before" "$work/after" || fail "the uninstall left files behind (above)"
wine reg query "$key" >/dev/null 2>&1 && fail "the uninstaller is still registered"
wineserver -w
registry_keys >"$work/keys-after"
diff "$work/keys-before" "$work/keys-after" || fail "the uninstall entries differ from before the install (above)"
echo "installed, validated and removed without a trace: $KELTO_WINDOWS_SETUP_FILE"
