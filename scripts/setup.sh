#!/usr/bin/env bash
# The main command, from a fresh machine: installs the Debian packages the build needs (only
# those missing, with apt-get), fetches JUCE and the VST3 SDK into ~/.cache/kelto, builds the
# plug-ins and the application in build/ and installs them for the current user, replacing
# earlier copies:
#   the VST3, LV2 and CLAP plug-ins in ~/.vst3, ~/.lv2 and ~/.clap, where Linux hosts look;
#   ~/.local/bin/kelto-zavi with its desktop entry and icons under ~/.local/share.
# KELTO_BUILD_DIR chooses the build tree (default: build/ in the checkout).
set -euo pipefail
source "$(dirname "$0")/common.sh"

kelto_fetch_deps
kelto_configure "$build" -DKELTO_VALIDATOR="$KELTO_VALIDATOR"
cmake --build "$build" --target KeltoZavi_VST3 KeltoZavi_LV2 KeltoZavi_CLAP KeltoZaviApp_Standalone -j"$jobs"

# The bundles take the product's name, which the build keeps (plugin/CMakeLists.txt).
product=$(sed -n 's/^KELTO_PRODUCT_NAME:INTERNAL=//p' "$build/CMakeCache.txt")
[ -n "$product" ] || { echo "no product name in $build/CMakeCache.txt" >&2; exit 1; }

# A stale file from an older build must not linger inside a bundle.
rm -rf "$HOME/.vst3/$product.vst3" "$HOME/.lv2/$product.lv2" "$HOME/.clap/$product.clap"
cmake --install "$build" --component plugins --prefix "$HOME"
cmake --install "$build" --component app --prefix "$HOME/.local"
echo "Installed $HOME/.vst3/$product.vst3, $HOME/.lv2/$product.lv2, $HOME/.clap/$product.clap and $HOME/.local/bin/kelto-zavi"
