#!/usr/bin/env bash
# Builds and runs the benchmarks whose figures docs/performance.md records: the signal path
# against its floor (and with a denormal signal), the editor's paint cost, and instance
# creation, editor opening and memory through the built bundle (under Xvfb). Then the soak.
# Installs the build's Debian packages as scripts/setup.sh does; builds in build/ (or
# KELTO_BUILD_DIR) with the benchmarks switched on; installs nothing for the user.
set -euo pipefail
source "$(dirname "$0")/common.sh"

kelto_fetch_deps
kelto_configure "$build" -DKELTO_VALIDATOR="$KELTO_VALIDATOR" -DKELTO_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target kelto_dsp_bench kelto_paint_bench kelto_instance_bench kelto_soak -j"$jobs"

echo "== machine"
lscpu | grep -E '^(Model name|CPU\(s\)|Thread|Core)' || true
echo
echo "== signal path"
"$build/bench/kelto_dsp_bench" --benchmark_min_time=0.3 --benchmark_color=false
echo
echo "== editor paint"
"$build/bench/kelto_paint_bench" --benchmark_color=false
echo
echo "== instances through the bundle"
xvfb-run -a "$build/tests/bundle/kelto_instance_bench"
echo
echo "== soak"
KELTO_SOAK_BUILT=1 bash "$root/scripts/soak.sh"
