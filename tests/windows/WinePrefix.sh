#!/usr/bin/env bash
# The test run's Wine prefix: made fresh (a 64-bit Windows 10 as Wine starts one, no Mono or
# Gecko, no crash dialog), optionally with the display scale Windows keeps as LogPixels (96 is
# 100 %, 144 is 150 %, 192 is 200 %), or removed.   WinePrefix.sh make|remove <dir> [logpixels]
set -euo pipefail
action=$1 prefix=$2 logpixels=${3:-}
if [ -d "$prefix" ]; then
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
fi
rm -rf "$prefix"
[ "$action" = make ] || exit 0
mkdir -p "$(dirname "$prefix")"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine wineboot --init >/dev/null 2>&1
# A program that crashes ends at once, with its backtrace on the console, instead of waiting in
# Wine's crash dialog for a click until the test's time limit.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
if [ -n "$logpixels" ]; then
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$logpixels" /f >/dev/null 2>&1
fi
wineserver -w
[ -f "$prefix/system.reg" ] || { echo "wineboot made no prefix in $prefix"; exit 1; }
echo "fresh Wine prefix in $prefix ($(wine --version))${logpixels:+, LogPixels $logpixels}"
