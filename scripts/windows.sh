#!/usr/bin/env bash
# The Windows build and its tests: cross-builds the VST3, the CLAP and the application for 64-bit
# Windows in the cached Debian 13 MinGW-w64 system (scripts/mingw-chroot.sh) into build-win/, with
# Steinberg's validator built for Windows beside the SDK's Linux one; then runs the tree's tests
# with ctest here, under Wine (Debian's wine64, under Xvfb, in a fresh prefix per run). Not on
# Windows.
#   windows.sh [ctest args...]        builds the whole tree and runs its tests
#   windows.sh --build [targets...]   builds only (the given targets, or all), runs nothing
set -euo pipefail
source "$(dirname "$0")/common.sh"
win="${KELTO_WINDOWS_BUILD_DIR:-$root/build-win}"
cache="${KELTO_CACHE:-$HOME/.cache/kelto}"
chroot=(bash "$root/scripts/mingw-chroot.sh")
toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"
build_only=0 targets=()
if [ "${1:-}" = --build ]; then
    build_only=1
    shift
    targets=("$@")
    set --
fi

kelto_fetch_deps

# Wine and Xvfb run the tests here, NSIS and zip make the packages; the cross build needs nothing
# of the machine's own. Under Wine the framework draws text in Bitstream Vera, which Linux
# systems usually have and a bare one lacks.
missing=()
for p in wine wine64 xvfb xauth binutils nsis zip ttf-bitstream-vera; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# Steinberg's validator and the SDK's editorhost example for Windows, once per SDK, statically
# linked so that Wine needs no MinGW DLL to run them.
validator="$cache/vst3sdk-build-win/bin/validator.exe"
editorhost="$cache/vst3sdk-build-win/bin/editorhost.exe"
if [ ! -f "$validator" ] || [ ! -f "$editorhost" ]; then
    "${chroot[@]}" cmake -S "$root/tests/windows/validator" -B "$cache/vst3sdk-build-win" -G Ninja \
        -DKELTO_VST3_SDK_DIR="$KELTO_VST3_SDK_DIR" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_ADD_VSTGUI=OFF \
        -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=ON \
        -DSMTG_RUN_VST_VALIDATOR=OFF -DSMTG_CREATE_PLUGIN_LINK=OFF \
        -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$cache/vst3sdk-build-win/bin" >&2
    "${chroot[@]}" cmake --build "$cache/vst3sdk-build-win" --target validator editorhost -j"$jobs" >&2
fi

"${chroot[@]}" cmake -S "$root" -B "$win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DKELTO_JUCE_DIR="$KELTO_JUCE_DIR" -DKELTO_VST3_SDK_DIR="$KELTO_VST3_SDK_DIR" \
    -DKELTO_VALIDATOR="$validator" -DKELTO_EDITORHOST="$editorhost" -DKELTO_STANDALONE=ON ${KELTO_CMAKE_ARGS:-} >/dev/null
"${chroot[@]}" cmake --build "$win" -j"$jobs" ${targets[@]:+--target "${targets[@]}"}

# The VST3's moduleinfo.json, which the cross build cannot write itself: its helper run under Wine,
# in a prefix of its own kept beside the tree.
helper_prefix="$win/wine-helper-prefix"
if [ ! -f "$helper_prefix/system.reg" ]; then
    bash "$root/tests/windows/WinePrefix.sh" make "$helper_prefix" >/dev/null
fi
WINEPREFIX="$helper_prefix" WINEDEBUG=-all bash "$win/vst3-moduleinfo.sh" wine ||
    { echo "writing the VST3's moduleinfo.json under Wine failed" >&2; exit 1; }
WINEPREFIX="$helper_prefix" wineserver -w
[ "$build_only" = 0 ] || exit 0

ctest --test-dir "$win" --output-on-failure "$@"
