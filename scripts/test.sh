#!/usr/bin/env bash
# The test command: installs what the build needs, as the main command does (Debian packages,
# ~/.cache/kelto), then builds and runs every test inside the checkout, in three trees:
#   build/      g++: unit, bundle and format tests, the validator; the release packages that
#               scripts/package.sh writes into dist/ from this tree, on a clean Debian system too
#   build-asan/ clang, AddressSanitizer and UndefinedBehaviorSanitizer: the same tests except
#               the allocation check and the validator, plus a short fuzz run
#   build-tsan/ clang, ThreadSanitizer: the thread-stress test
# It installs nothing for the user: the tests load the bundles from the build trees.
set -euo pipefail
source "$(dirname "$0")/common.sh"
asan="${KELTO_ASAN_BUILD_DIR:-$root/build-asan}"
tsan="${KELTO_TSAN_BUILD_DIR:-$root/build-tsan}"

kelto_fetch_deps

kelto_configure "$build" -DKELTO_VALIDATOR="$KELTO_VALIDATOR"
cmake --build "$build" -j"$jobs"
# The release packages from the same tree, into dist/, for the package tests (label package).
bash "$root/scripts/package.sh"

kelto_configure "$asan" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKELTO_SANITIZERS=address,undefined -DKELTO_FUZZ=ON >/dev/null
cmake --build "$asan" -j"$jobs"

status=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" ${KELTO_CTEST_ARGS:-} || status=1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$asan" --output-on-failure -j"$jobs" ${KELTO_CTEST_ARGS:-} || status=1

# Its suppressions and options come with the test's own properties.
kelto_configure "$tsan" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKELTO_SANITIZERS=thread -DKELTO_BUNDLE_TESTS=OFF >/dev/null
cmake --build "$tsan" --target kelto_stress_tests -j"$jobs"
ctest --test-dir "$tsan" -L stress --output-on-failure || status=1
exit $status
