# The package command's failures: a build that fails, a missing tool, an output folder it cannot
# write, tar or xz failing, and --check-reproducible in a checkout with uncommitted changes each
# stop it with a clear message and a non-zero exit, and leave nothing in the output folder.
# (A compile error in a shipped format: CheckBuildFailure.sh.)
source "$(dirname "$0")/common.sh" "$@"

out="$work/dist"
rm -rf "$out" "$work/broken-build" "$work/bin" "$work/fake" "$work/dirty"
mkdir -p "$out"

# run <expected message> [VAR=value...]: the package command must fail with that message.
run() {
    local message=$1 log="$work/failure.log" status=0
    shift
    env "$@" KELTO_DIST_DIR="${dist_dir:-$out}" bash "$scripts/package.sh" >"$log" 2>&1 || status=$?
    if [ "$status" = 0 ]; then
        fail "the package command succeeded ($*)"
    elif ! grep -q "^package: .*$message" "$log"; then
        tail -n 20 "$log"
        fail "no message '$message' ($*)"
    fi
    [ -z "$(ls -A "$out")" ] || fail "files left in the output folder ($*): $(ls -A "$out")"
}

# A build that fails: here its configuration, which cannot find JUCE.
run "the build failed" KELTO_BUILD_DIR="$work/broken-build" KELTO_CMAKE_ARGS="-DKELTO_JUCE_DIR=$work/no-juce"

# A missing tool: every program on PATH but dpkg-shlibdeps.
mkdir -p "$work/bin"
IFS=: read -r -a path_dirs <<<"$PATH"
for dir in "${path_dirs[@]}"; do
    for program in "$dir"/*; do
        name=$(basename "$program")
        [ "$name" = dpkg-shlibdeps ] || [ -e "$work/bin/$name" ] || ln -s "$program" "$work/bin/$name"
    done
done
run "missing tool: dpkg-shlibdeps" PATH="$work/bin"

# An output folder on a read-only file system (or, where nothing can be mounted, one that
# cannot be created).
mkdir -p "$work/read-only"
if mount -t tmpfs -o ro,size=1m tmpfs "$work/read-only" 2>/dev/null; then
    trap 'umount "$work/read-only"' EXIT
    dist_dir="$work/read-only" run "cannot write into the output folder"
else
    dist_dir="/proc/kelto-dist" run "cannot create the output folder"
fi
# tar or xz failing while the tarball is written again (fake programs first on PATH, in the build
# tree the tests run from, which is up to date: only CPack runs): tar when it unpacks, xz when it
# compresses (tar calls it to unpack).
build=$(cd "$(dirname "$env_file")/.." && pwd)
real_xz=$(command -v xz)
mkdir -p "$work/fake/tar" "$work/fake/xz"
printf '#!/bin/sh\necho "tar: write error" >&2\nexit 2\n' >"$work/fake/tar/tar"
printf '#!/bin/sh\ncase " $* " in *" -d "*) exec %s "$@" ;; esac\necho "xz: No space left on device" >&2\nexit 1\n' \
    "$real_xz" >"$work/fake/xz/xz"
chmod +x "$work/fake/tar/tar" "$work/fake/xz/xz"
run "tar could not unpack" KELTO_BUILD_DIR="$build" PATH="$work/fake/tar:$PATH"
run "writing $KELTO_TARBALL_FILE failed (tar or xz)" KELTO_BUILD_DIR="$build" PATH="$work/fake/xz:$PATH"

# --check-reproducible in a clone of the checkout with a change not committed: refused before
# anything is built.
git clone -q "$scripts/.." "$work/dirty"
echo "a change" >>"$work/dirty/README.md"
status=0
KELTO_DIST_DIR="$out" bash "$work/dirty/scripts/package.sh" --check-reproducible >"$work/dirty.log" 2>&1 || status=$?
cat "$work/dirty.log"
[ "$status" != 0 ] || fail "--check-reproducible accepted a checkout with uncommitted changes"
grep -q '^package: .*uncommitted changes' "$work/dirty.log" || fail "no message about the uncommitted changes"
[ ! -d "$work/dirty/build" ] || fail "--check-reproducible built before refusing"
[ -z "$(ls -A "$out")" ] || fail "files left in the output folder: $(ls -A "$out")"
finish
