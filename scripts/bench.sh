#!/usr/bin/env bash
# Builds and runs the benchmarks whose figures docs/performance.md records: the signal path
# against its floor and a peer plug-in (and with a denormal signal), the carrier's exactness
# over 10^8 samples, the editor's paint cost, the cost per byte of loading the worst state blocks
# the loader's bounds accept against a normal state's, and instance creation, editor opening,
# memory and processing cost through the built bundle (under Xvfb). Then the soak.
# Installs the build's Debian packages as scripts/setup.sh does, and the peer and valgrind;
# builds in build/ (or KELTO_BUILD_DIR) with the benchmarks switched on; installs nothing for
# the user.
set -euo pipefail
source "$(dirname "$0")/common.sh"

kelto_fetch_deps

# The peer the signal path is measured against, loaded through LADSPA, and the instruction
# counter; not build dependencies of the plug-in.
peer=()
for p in swh-plugins ladspa-sdk valgrind; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || peer+=("$p")
done
if ((${#peer[@]})); then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${peer[@]}" >&2 \
        || { apt-get update -qq >&2 && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${peer[@]}" >&2; }
fi

kelto_configure "$build" -DKELTO_VALIDATOR="$KELTO_VALIDATOR" -DKELTO_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target kelto_dsp_bench kelto_paint_bench kelto_state_bench kelto_instance_bench kelto_soak kelto_unit_tests -j"$jobs"

echo "== machine"
lscpu | grep -E '^(Model name|CPU\(s\)|Thread|Core)' || true
echo
echo "== signal path"
# Medians of interleaved repetitions, so that load on the machine hits every case alike.
"$build/bench/kelto_dsp_bench" --benchmark_min_time=0.1 --benchmark_repetitions=7 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_color=false
echo
echo "== signal path, instructions per frame (callgrind), 48 kHz, 512 frames"
counts=$(mktemp -d)
frames=$(cd "$counts" && valgrind --tool=callgrind --collect-atstart=no \
    "$build/bench/kelto_dsp_bench" --count-instructions 2>/dev/null | sed -n 's/^counted frames per case: //p')
for f in "$counts"/callgrind.out.*.*; do
    name=$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")
    total=$(sed -n 's/^totals: //p' "$f")
    awk -v n="$name" -v t="$total" -v f="$frames" 'BEGIN { printf "%-30s %8.1f\n", n, t / f }'
done
rm -rf "$counts"
echo
echo "== carrier exactness, 10^8 samples"
"$build/tests/kelto_unit_tests" --gtest_also_run_disabled_tests --gtest_filter='CarrierExactness.*:CarrierSine.*'
echo
echo "== editor paint"
"$build/bench/kelto_paint_bench" --benchmark_color=false
echo
echo "== state loads"
"$build/bench/kelto_state_bench"
echo
echo "== instances through the bundle"
xvfb-run -a "$build/bench/kelto_instance_bench"
echo
echo "== soak"
KELTO_SOAK_BUILT=1 bash "$root/scripts/soak.sh"
