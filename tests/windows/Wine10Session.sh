# Shared by the scripts that run under Wine 10 in the cross-build system (sourced, not run): a
# virtual display of their own and a fresh prefix. Both need $work, a scratch folder of the
# caller's, and set $xvfb to the display server's process for the caller to end.

# wine10_display <width>x<height>: Xvfb on the first free display number (the host's servers
# count too: the chroot shares their abstract sockets), exported as DISPLAY.
wine10_display() {
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || { cat "$work/xvfb.log"; echo "FAIL: Xvfb did not start"; exit 1; }
    DISPLAY=":$(head -n 1 "$work/display")"
    export DISPLAY
}

# wine10_prefix <dir> [logpixels]: a fresh Windows 10 prefix as Wine 10 starts one, without Mono,
# Gecko or the crash dialog, optionally with the display scale Windows keeps as LogPixels.
wine10_prefix() {
    local prefix=$1 logpixels=${2:-}
    export WINEPREFIX="$prefix"
    rm -rf "$prefix"
    mkdir -p "$(dirname "$prefix")"
    timeout 110 wine wineboot --init >"$work/wineboot.log" 2>&1
    timeout 30 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    if [ -n "$logpixels" ]; then
        timeout 30 wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$logpixels" /f >/dev/null 2>&1
    fi
    timeout 30 wineserver -w # the registry is on disk once the server ends
    [ -f "$prefix/system.reg" ] || { cat "$work/wineboot.log"; echo "FAIL: wineboot made no prefix in $prefix"; exit 1; }
}
