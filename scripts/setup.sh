#!/usr/bin/env bash
# The main command, from a fresh machine: installs the Debian packages the build needs (only
# those missing, with apt-get), fetches JUCE and the VST3 SDK into ~/.cache/kelto, builds the
# plug-in in build/ and installs it for the current user:
#   ~/.vst3/KELTO ZAVI.vst3 (replacing an earlier copy).
# KELTO_BUILD_DIR chooses the build tree (default: build/ in the checkout).
set -euo pipefail
source "$(dirname "$0")/common.sh"

kelto_fetch_deps
kelto_configure "$build" -DKELTO_VALIDATOR="$KELTO_VALIDATOR"
cmake --build "$build" --target KeltoZavi_VST3 -j"$jobs"

# A stale file from an older build must not linger inside the bundle.
rm -rf "$HOME/.vst3/KELTO ZAVI.vst3"
cmake --install "$build" --prefix "$HOME"
echo "Installed $HOME/.vst3/KELTO ZAVI.vst3"
