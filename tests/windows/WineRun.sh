#!/usr/bin/env bash
# Runs a Windows program of the Windows tree under Wine: in the test run's own prefix (made fresh
# by the windows_wine_prefix fixture), on a virtual X display of its own. The prefix's Wine server
# ends with the program, so that the next test starts with its own display.
#   WineRun.sh <program.exe> [args...]      (KELTO_WINEPREFIX names the prefix)
set -uo pipefail
export WINEPREFIX="${KELTO_WINEPREFIX:?the prefix is made by the windows_wine_prefix fixture}"
export WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml="
[ -d "$WINEPREFIX/drive_c" ] || { echo "no Wine prefix in $WINEPREFIX"; exit 1; }
xvfb-run -a -s "-screen 0 2000x1400x24" sh -c 'wine "$@"; status=$?; wineserver -w; exit $status' wine "$@"
