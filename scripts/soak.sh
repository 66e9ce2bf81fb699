#!/usr/bin/env bash
# Builds the soak program and runs it: ten minutes of 48 kHz audio with random block sizes,
# automation and program changes, processed as fast as the machine goes. Arguments are passed
# on (the first: seconds of audio, at least 120). Builds in build/ (or KELTO_BUILD_DIR) with the
# benchmarks switched on, installing the build's Debian packages as scripts/setup.sh does;
# installs nothing for the user.
set -euo pipefail
source "$(dirname "$0")/common.sh"

if [ -z "${KELTO_SOAK_BUILT:-}" ]; then
    kelto_fetch_deps
    kelto_configure "$build" -DKELTO_BUILD_BENCHMARKS=ON >/dev/null
    cmake --build "$build" --target kelto_soak -j"$jobs"
fi
exec "$build/bench/kelto_soak" "$@"
