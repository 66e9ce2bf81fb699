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

# A stale file from an older build must not linger inside a bundle.
rm -rf "$HOME/.vst3/KELTO ZAVI.vst3" "$HOME/.lv2/KELTO ZAVI.lv2"
cmake --install "$build" --component plugins --prefix "$HOME"
cmake --install "$build" --component app --prefix "$HOME/.local"
echo "Installed $HOME/.vst3/KELTO ZAVI.vst3, $HOME/.lv2/KELTO ZAVI.lv2, the CLAP into $HOME/.clap and $HOME/.local/bin/kelto-zavi"
