# The package command builds exactly what ships. In a copy of the checkout (its files as they are,
# built in the copy's own build/, so that ccache serves the objects the tests' tree compiled):
#   - a compile error in any one shipped target (each plug-in format from the one list, and the
#     application) stops it as "the build failed", with the compiler's error in its output, before
#     CPack, and nothing is written;
#   - without the error it writes the packages, and neither it nor CPack builds anything else: no
#     test program is compiled in that tree.
# The Linux kinds only: a second Windows tree would be a cross build from scratch.
#   CheckBuildFailure.sh <package args...>
source "$(dirname "$0")/common.sh" "$@"
checkout="$scripts/.."
src="$work/src"
out="$work/dist"
rm -rf "$src" "$out"
mkdir -p "$src" "$out"
(cd "$checkout" && git ls-files -z --cached --others --exclude-standard | xargs -0 tar -cf - --no-recursion) |
    tar -xf - -C "$src"
cp "$src/CMakeLists.txt" "$work/CMakeLists.txt.orig"

# The copy has no history: it is dated as the checkout is.
date=$(git -C "$checkout" log -1 --format=%ct)
package() {
    env SOURCE_DATE_EPOCH="$date" CCACHE_BASEDIR="$src" KELTO_BUILD_DIR="$src/build" KELTO_DIST_DIR="$out" KELTO_PACKAGE_KINDS=linux \
        bash "$src/scripts/package.sh" "$@"
}

for target in $KELTO_RELEASE_TARGETS; do
    marker="deliberate compile error in $target"
    printf '#error "%s"\n' "$marker" >"$src/broken.cpp"
    { cat "$work/CMakeLists.txt.orig" && echo "target_sources($target PRIVATE \${CMAKE_SOURCE_DIR}/broken.cpp)"; } \
        >"$src/CMakeLists.txt"
    status=0
    package >"$work/broken.log" 2>&1 || status=$?
    [ "$status" != 0 ] || fail "$target: the package command succeeded with a compile error in it"
    grep -q "^package: the build failed" "$work/broken.log" || {
        tail -n 20 "$work/broken.log"
        fail "$target: no message that the build failed"
    }
    grep -q "$marker" "$work/broken.log" || fail "$target: the compiler's error is not in the output"
    [ -z "$(ls -A "$out")" ] || fail "$target: files left in the output folder: $(ls -A "$out")"
done

cp "$work/CMakeLists.txt.orig" "$src/CMakeLists.txt"
rm -f "$src/broken.cpp"
package >"$work/package.log" 2>&1 || {
    tail -n 30 "$work/package.log"
    fail "the package command failed in the copy"
}
for file in "$KELTO_DEB_FILE" "$KELTO_TARBALL_FILE" SHA256SUMS; do
    [ -f "$out/$file" ] || fail "the package command wrote no $file"
done
# The tree's tests are configured (BUILD_TESTING is on) but none is compiled.
built=$(find "$src/build/tests" -name '*.o' 2>/dev/null | head -n 5)
[ -z "$built" ] || fail "test programs were compiled for the packages: $built"
finish
