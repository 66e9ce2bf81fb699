# The package command's failures: a build that fails, a missing tool and an output folder it
# cannot write each stop it with a clear message and a non-zero exit, and leave nothing in the
# output folder.
source "$(dirname "$0")/common.sh" "$@"

out="$work/dist"
rm -rf "$out" "$work/broken-build" "$work/bin"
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
finish
