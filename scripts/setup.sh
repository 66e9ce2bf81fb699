#!/usr/bin/env bash
# From a fresh machine: installs what the build needs, builds the plug-in and installs
# "KELTO ZAVI.vst3" into ~/.vst3 and "KELTO ZAVI.lv2" into ~/.lv2, where Linux hosts look for them.
# KELTO_BUILD_DIR chooses the build tree (default: build/ in the checkout).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="${KELTO_BUILD_DIR:-$root/build}"
# Lets ccache reuse objects across checkouts of the project.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"

while IFS='=' read -r key value; do
    case "$key" in
        KELTO_JUCE_DIR | KELTO_VST3_SDK_DIR | KELTO_VALIDATOR) export "$key=$value" ;;
    esac
done < <(bash "$root/scripts/fetch-deps.sh")

cmake -S "$root" -B "$build" \
    -DKELTO_JUCE_DIR="$KELTO_JUCE_DIR" \
    -DKELTO_VST3_SDK_DIR="$KELTO_VST3_SDK_DIR" \
    -DKELTO_VALIDATOR="$KELTO_VALIDATOR" \
    ${KELTO_CMAKE_ARGS:-}

cmake --build "$build" --target KeltoZavi_VST3 KeltoZavi_LV2 -j"$(nproc)"

for format in VST3 LV2; do
    ext=$(echo "$format" | tr '[:upper:]' '[:lower:]')
    bundle="$build/plugin/KeltoZavi_artefacts/Release/$format/KELTO ZAVI.$ext"
    mkdir -p "$HOME/.$ext"
    rm -rf "$HOME/.$ext/KELTO ZAVI.$ext"
    cp -a "$bundle" "$HOME/.$ext/"
    echo "Installed $HOME/.$ext/KELTO ZAVI.$ext"
done
