#!/usr/bin/env bash
# The editor in jalv.gtk3, a host that gives no ui:scaleFactor, on the desktop that ctest set up
# (tests/support/ScaledDesktop.sh): the editor's own X window must open at the desktop's scale
# (KELTO_TEST_DESKTOP_SCALE), or at 1 for each hostile value of the scale variable given.
# Usage: JalvDesktopScaleTest.sh <bundle> <plug-in URI> <editor width> <editor height>
#                                [hostile value...]
set -uo pipefail

lv2_dir=$(dirname "$1") uri=$2 width=$3 height=$4
shift 4
work=$(mktemp -d)
server="kelto-lv2-scale-$$"
jackd_pid="" jalv_pid=""

cleanup() {
    [ -n "$jalv_pid" ] && kill "$jalv_pid" 2>/dev/null && wait "$jalv_pid" 2>/dev/null
    [ -n "$jackd_pid" ] && kill "$jackd_pid" 2>/dev/null && wait "$jackd_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.log; do echo "--- $f"; cat "$f"; done; exit 1; }

export JACK_DEFAULT_SERVER=$server JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
export HOME=$work XDG_RUNTIME_DIR=$work NO_AT_BRIDGE=1
export LV2_PATH="$lv2_dir:/usr/lib/lv2"

jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
jack_wait -w -t 10 >/dev/null 2>&1 || fail "the JACK server did not start"

# The framework's windows are the only ones that carry an empty XdndActionDescription: the
# editor's is the largest of them (the others are 1 x 1 helpers).
editor_window_size() {
    local id size best="" best_area=0
    while read -r id size; do
        xprop -id "$id" XdndActionDescription 2>/dev/null | grep -q "XdndActionDescription(STRING)" || continue
        local w=${size%x*} h=${size#*x}
        if ((w * h > best_area)); then best_area=$((w * h)) best=$size; fi
    done < <(xwininfo -root -tree | awk '$1 ~ /^0x/ { for (i = 2; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/) { split($i, g, "+"); print $1, g[1]; break } }')
    echo "$best"
}

# Opens the editor in jalv.gtk3 and sets `size` to the size its window settles at.
open_editor() {
    jalv.gtk3 -n zavi "$uri" >"$work/jalv.log" 2>&1 &
    jalv_pid=$!
    local previous="" stable=0
    size=""
    for _ in $(seq 100); do
        kill -0 "$jalv_pid" 2>/dev/null || fail "jalv.gtk3 exited"
        size=$(editor_window_size)
        if [ -n "$size" ] && [ "$size" = "$previous" ]; then
            stable=$((stable + 1))
            ((stable >= 3)) && break
        else
            stable=0
        fi
        previous=$size
        sleep 0.2
    done
    # For the record: jalv's own window, which it sizes in GTK's units around the editor.
    host_size=$(xwininfo -root -tree | awk '/\("jalv.gtk3" "Jalv.gtk3"\)/ { for (i = 2; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/) { split($i, g, "+"); if (g[1] != "20x20") { print g[1]; exit } } }')
    kill "$jalv_pid" 2>/dev/null
    wait "$jalv_pid" 2>/dev/null
    jalv_pid=""
}

expect_size() { # expected-size what
    open_editor
    echo "$2: the editor's X window is ${size:-missing} (jalv.gtk3's window ${host_size:-?})"
    [ "$size" = "$1" ] || fail "$2: the editor's X window is ${size:-missing}, not $1"
}

if (($#)); then
    for hostile in "$@"; do
        export KELTO_ZAVI_SCALE=$hostile
        expect_size "${width}x${height}" "KELTO_ZAVI_SCALE=$hostile"
    done
else
    scale=${KELTO_TEST_DESKTOP_SCALE:?set by ctest}
    expected=$(awk -v w="$width" -v h="$height" -v s="$scale" 'BEGIN { printf "%dx%d", w * s + 0.5, h * s + 0.5 }')
    expect_size "$expected" "desktop ${KELTO_TEST_DESKTOP:-?} at scale $scale"
fi
echo "jalv.gtk3: the editor opened at the expected size"
