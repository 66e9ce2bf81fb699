#!/usr/bin/env bash
# The editor through a real UI Automation client, under Wine 10 (Debian 13's, which has one; the
# host's Wine 8 has none), in the cross-build system with Wine 10 and Xvfb added
# (scripts/mingw-chroot.sh --wine10): a fresh 64-bit prefix and a virtual display of its own, the
# host program holding the editor open in the background, the client run against its window (it
# waits for the window and asks the host to close when done). Every step has a time limit, and all
# of them together stay within the outer one. Exits with the client's status, or with the host's
# when the client passed and the host did not end well.
#   UiaClientTest.sh <host.exe> <client.exe> <bundle> <prefix dir>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# The first run on a machine also fetches and installs Wine 10 into the system (220 MB), which a
# slow mirror may stretch to minutes; the outer limit leaves room for that.
if [ "${1:-}" != --inside ]; then
    exec timeout -k 10 580 bash "$here/../../scripts/mingw-chroot.sh" --wine10 \
        bash "$here/UiaClientTest.sh" --inside "$@"
fi
shift
[ $# -eq 4 ] || { echo "usage: UiaClientTest.sh <host.exe> <client.exe> <bundle> <prefix dir>"; exit 2; }
host=$1 client=$2 bundle=$3 prefix=$4
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
xvfb=
host_pid=

finish() {
    [ -z "$host_pid" ] || kill "$host_pid" 2>/dev/null
    timeout 30 wineserver -k 2>/dev/null
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 143' TERM INT

source "$here/Wine10Session.sh"
wine10_display 1280x800
wine10_prefix "$prefix"
echo "$(wine --version) prefix in $prefix, display $DISPLAY"

# The host in the background; the client waits for its window itself.
timeout -k 5 90 wine "$host" "$bundle" --hold 60 >"$work/host.log" 2>&1 &
host_pid=$!
timeout -k 5 75 wine "$client" --wait 45
status=$?
[ "$status" -ne 124 ] || echo "FAIL: the client did not finish in time"

# Asked to close by the client; sooner when the client could not.
[ "$status" -eq 0 ] || kill "$host_pid" 2>/dev/null
wait "$host_pid"
host_status=$?
host_pid=
sed 's/^/host: /' "$work/host.log"
if [ "$status" -eq 0 ] && [ "$host_status" -ne 0 ]; then
    echo "FAIL: the host ended with status $host_status"
    status=1
fi
[ "$status" -ne 0 ] || rm -rf "$prefix"
exit "$status"
