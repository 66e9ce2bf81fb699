#!/usr/bin/env bash
# Runs a Windows program of the Windows tree under Wine 10 (in the cross-build system, which
# scripts/mingw-chroot.sh --wine10 gives it once), in a fresh prefix whose display runs at the
# given LogPixels, on a virtual X display of its own. Wine 10 keeps Windows' three kinds of
# DPI awareness apart (the machine's Wine 8 makes every program per-monitor DPI-aware), so the
# kinds of host the editor meets on a scaled display are tested here.
#   Wine10Run.sh <prefix dir> <logpixels> <program.exe> [args...]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" != --inside ]; then
    exec timeout -k 10 170 bash "$here/../../scripts/mingw-chroot.sh" --wine10 \
        bash "$here/Wine10Run.sh" --inside "$@"
fi
shift
[ $# -ge 3 ] || { echo "usage: Wine10Run.sh <prefix dir> <logpixels> <program.exe> [args...]"; exit 2; }
prefix=$1 logpixels=$2
shift 2
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" KELTO_LOGPIXELS="$logpixels"
work=$(mktemp -d)
xvfb=

finish() {
    timeout 30 wineserver -k 2>/dev/null
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 143' TERM INT

source "$here/Wine10Session.sh"
# Room for a 2x editor in a window with its frame.
wine10_display 2000x1400
wine10_prefix "$prefix" "$logpixels"
echo "$(wine --version), LogPixels $logpixels, fresh prefix in $prefix"

timeout -k 5 120 wine "$@"
status=$?
[ "$status" -ne 124 ] || echo "FAIL: the program did not finish in time"
timeout 30 wineserver -k 2>/dev/null
[ "$status" -ne 0 ] || rm -rf "$prefix"
exit "$status"
