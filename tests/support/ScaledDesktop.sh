#!/usr/bin/env bash
# Runs a command on an X server of its own, set up as a desktop sets up its scale: GNOME and KDE
# publish XSettings (Gdk/WindowScalingFactor, Xft/DPI in 1024ths) through a settings daemon and
# the X resource Xft.dpi; other desktops only the resource, or nothing. No window manager.
# Usage: ScaledDesktop.sh [--window-scale N] [--xsettings-dpi N] [--xft-dpi TEXT] [--work-area]
#                         -- command...
# --work-area publishes the screen as the work area, as a window manager does.
# Each run has its own server and settings daemon, so runs side by side do not meet.
set -uo pipefail

window_scale="" xsettings_dpi="" xft_dpi="" work_area=0
while (($#)); do
    case "$1" in
        --window-scale) window_scale=$2; shift 2 ;;
        --xsettings-dpi) xsettings_dpi=$2; shift 2 ;;
        --xft-dpi) xft_dpi=$2; shift 2 ;;
        --work-area) work_area=1; shift ;;
        --) shift; break ;;
        *) echo "ScaledDesktop.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
(($#)) || { echo "usage: ScaledDesktop.sh [options] -- command..." >&2; exit 2; }

# Room for the editor at 2x and the application's window at 2x.
width=1600 height=1000
work=$(mktemp -d)
xvfb_pid="" daemon_pid=""
cleanup() {
    [ -n "$daemon_pid" ] && kill "$daemon_pid" 2>/dev/null && wait "$daemon_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display itself and names it when it is ready; -noreset keeps the
# resources and settings when a client leaves.
Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

if [ -n "$xft_dpi" ]; then
    printf 'Xft.dpi:\t%s\n' "$xft_dpi" | xrdb -nocpp -load - || { echo "xrdb failed"; exit 1; }
fi

if [ "$work_area" = 1 ]; then
    xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, $width, $height" || { echo "xprop failed"; exit 1; }
fi

if [ -n "$window_scale$xsettings_dpi" ]; then
    {
        [ -n "$window_scale" ] && echo "Gdk/WindowScalingFactor $window_scale"
        [ -n "$xsettings_dpi" ] && echo "Xft/DPI $xsettings_dpi"
    } >"$work/xsettingsd.conf"
    xsettingsd -c "$work/xsettingsd.conf" 2>"$work/xsettingsd.log" &
    daemon_pid=$!
    # Ready once it owns the settings selection and has written them, which it reports.
    for _ in $(seq 100); do
        grep -q "Took ownership" "$work/xsettingsd.log" 2>/dev/null && break
        kill -0 "$daemon_pid" 2>/dev/null || break
        sleep 0.05
    done
    grep -q "Took ownership" "$work/xsettingsd.log" || { echo "xsettingsd did not start"; cat "$work/xsettingsd.log"; exit 1; }
fi

"$@"
