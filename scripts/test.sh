#!/usr/bin/env bash
# The test command: installs what the build needs, as the main command does (Debian packages,
# ~/.cache/kelto), then builds and runs every test inside the checkout, in three trees:
#   build/      g++: unit, bundle and format tests, the validator; the release packages that
#               scripts/package.sh writes into dist/ from this tree, on a clean Debian system too
#   build-asan/ clang, AddressSanitizer and UndefinedBehaviorSanitizer: the same tests except
#               the allocation check and the validator, plus a short fuzz run
#   build-tsan/ clang, ThreadSanitizer: the thread-stress test and the CLAP wrapper's outgoing
#               queue (labels stress and clap_queue)
#   build-win/  MinGW-w64 in a cached Debian 13 system (scripts/windows.sh): the VST3 and the
#               CLAP for 64-bit Windows and their tests, run here under Wine; the Windows zip and
#               installer that scripts/package.sh writes from it
# It installs nothing for the user: the tests load the bundles from the build trees.
set -euo pipefail
source "$(dirname "$0")/common.sh"
asan="${KELTO_ASAN_BUILD_DIR:-$root/build-asan}"
tsan="${KELTO_TSAN_BUILD_DIR:-$root/build-tsan}"

kelto_fetch_deps

kelto_configure "$build" -DKELTO_VALIDATOR="$KELTO_VALIDATOR"
cmake --build "$build" -j"$jobs"
bash "$root/scripts/windows.sh" --build
# The release packages from the same trees, into dist/, for the package tests (labels package
# and windows).
bash "$root/scripts/package.sh"

kelto_configure "$asan" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKELTO_SANITIZERS=address,undefined -DKELTO_FUZZ=ON >/dev/null
cmake --build "$asan" -j"$jobs"

# Tests that need an X server start one of their own. The framework connects to ":0.0" when
# DISPLAY is unset, so a headless test (jalv's, say) would join whichever test server took :0
# and die with it; a display that nobody serves keeps such tests headless.
export DISPLAY=:65535

status=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" ${KELTO_CTEST_ARGS:-} || status=1
# The leak check does not follow dynamic TLS: the runtime's record of a module's TLS goes stale
# once the tests unload the plug-in, and its scan at exit then read garbage and crashed at random
# ("Tracer caught signal 11"), depending on where the module had been loaded.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$asan" --output-on-failure -j"$jobs" ${KELTO_CTEST_ARGS:-} || status=1

ctest --test-dir "${KELTO_WINDOWS_BUILD_DIR:-$root/build-win}" --output-on-failure -j"$jobs" ${KELTO_CTEST_ARGS:-} || status=1

# Its suppressions and options come with the test's own properties.
kelto_configure "$tsan" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKELTO_SANITIZERS=thread -DKELTO_BUNDLE_TESTS=OFF >/dev/null
cmake --build "$tsan" --target kelto_stress_tests kelto_clap_queue_tests -j"$jobs"
ctest --test-dir "$tsan" -L 'stress|clap_queue' --output-on-failure || status=1
exit $status
