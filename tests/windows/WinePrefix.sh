#!/usr/bin/env bash
# The test run's Wine prefix: made fresh (a 64-bit Windows 10 as Wine starts one, no Mono or
# Gecko, no crash dialog) or removed.   WinePrefix.sh make|remove <dir>
set -euo pipefail
action=$1 prefix=$2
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
wineserver -w
[ -f "$prefix/system.reg" ] || { echo "wineboot made no prefix in $prefix"; exit 1; }
echo "fresh Wine prefix in $prefix ($(wine --version))"
