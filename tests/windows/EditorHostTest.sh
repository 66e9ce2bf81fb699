#!/usr/bin/env bash
# The VST3 in the VST3 SDK's own editorhost example, built for Windows: a host nobody here wrote,
# per-monitor DPI-aware, that passes the display's scale. Run under Wine in the run's prefix for one
# display scale (KELTO_WINEPREFIX, KELTO_LOGPIXELS), on a virtual display of its own; its window
# "Editor" pictured and checked for the whole editor at that scale, then closed; editorhost must
# then end by itself.
#   EditorHostTest.sh <editorhost.exe> <bundle> <kelto_windows_window_picture.exe> <picture.png>
set -uo pipefail
[ $# -eq 4 ] || { echo "usage: EditorHostTest.sh <editorhost.exe> <bundle> <picture.exe> <picture.png>"; exit 2; }
editorhost=$1 bundle=$2 picture=$3 png=$4
export WINEPREFIX="${KELTO_WINEPREFIX:?the prefix is made by the windows_wine_prefix fixtures}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb-run -a -s "-screen 0 2000x1400x24" sh -c '
    wine "$1" "$2" & host=$!
    wine "$3" Editor "$4"; status=$?
    # Closed by the picture program; a host that does not end by itself is killed and fails.
    for _ in $(seq 100); do kill -0 $host 2>/dev/null || break; sleep 0.1; done
    if kill -0 $host 2>/dev/null; then
        echo "FAIL: editorhost did not end when its window was closed"; kill $host; status=1
    fi
    wineserver -w
    exit $status' sh "$editorhost" "$bundle" "$picture" "$png"
