#!/usr/bin/env bash
# Runs the plug-in in jalv, headless, against a JACK server on its dummy backend that this test
# starts and stops itself under a private name: the plug-in must load, take a preset, process
# for a second and let jalv exit cleanly. (jalv does not follow the values a preset gives to
# parameters, so the values themselves are checked by the LV2 host test.)
# Usage: JalvTest.sh <bundle> <plug-in URI> <preset URI>
set -uo pipefail

lv2_dir=$(dirname "$1") uri=$2 preset=$3
work=$(mktemp -d)
server="kelto-lv2-$$"
jackd_pid="" jalv_pid=""

cleanup() {
    [ -n "$jalv_pid" ] && kill "$jalv_pid" 2>/dev/null
    [ -n "$jackd_pid" ] && kill "$jackd_pid" 2>/dev/null && wait "$jackd_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.log; do echo "--- $f"; cat "$f"; done; exit 1; }

# The server's files go to a private directory too, so nothing is shared with another test.
# No client may start a server of its own (on the sound card) when this one is missing.
export JACK_DEFAULT_SERVER=$server JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
export HOME=$work XDG_RUNTIME_DIR=$work
export LV2_PATH="$lv2_dir:/usr/lib/lv2"

jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
jack_wait -w -t 10 >/dev/null 2>&1 || fail "the JACK server did not start"

# jalv's console reads commands from its input; after a preset it lists the controls.
fifo="$work/commands"
mkfifo "$fifo"
jalv -n zavi "$uri" <"$fifo" >"$work/jalv.log" 2>&1 &
jalv_pid=$!
exec 3>"$fifo"
sleep 1
echo "preset $preset" >&3
sleep 1
jack_lsp 2>/dev/null | grep -q "^zavi:" || fail "jalv's plug-in has no ports on the server"
kill -INT "$jalv_pid"
for _ in $(seq 50); do kill -0 "$jalv_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$jalv_pid" 2>/dev/null && fail "jalv did not exit on SIGINT"
wait "$jalv_pid"
status=$?
jalv_pid=""
exec 3>&-

cat "$work/jalv.log"
[ "$status" -eq 0 ] || fail "jalv exited with status $status"
grep -qi "error\|fail" "$work/jalv.log" && fail "jalv reported an error"
grep -q "freq = " "$work/jalv.log" || fail "jalv did not take the preset"
echo "jalv: loaded $uri, applied $preset, ran and exited cleanly"
