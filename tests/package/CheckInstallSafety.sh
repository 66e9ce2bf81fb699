# The tarball's install.sh when a run goes wrong, in a scratch HOME that already holds other files,
# with and without an earlier version installed (the release with changed files and one file
# more, so that the two can be told apart):
#   unwritable   a destination that cannot be written half-way through the run (a read-only
#                mount, which stops root too): the run fails, the earlier version is as it was and
#                nothing new is left;
#   killed       a run killed with SIGKILL at each phase (while copying, while moving parts into
#                place, with its manifest written but not yet in place): --uninstall brings HOME
#                back to what it was before; the earlier version stays whole until the copying is
#                done; running install.sh again completes the installation.
#   CheckInstallSafety.sh <package args...> unwritable|killed
source "$(dirname "$0")/common.sh" "$@"
shift 4
mode=$1
app=$KELTO_APP_NAME

rm -rf "$work/tar-root" "$work/earlier"
mkdir -p "$work/tar-root"
tar -xJf "$tarball" -C "$work/tar-root"
release="$work/tar-root/$KELTO_TARBALL_NAME"

# The earlier version: the documents and the CLAP differ, and it has one icon more.
cp -a "$release" "$work/earlier"
while IFS= read -r -d '' file; do
    echo earlier >>"$file"
done < <(find "$work/earlier/share/doc" "$work/earlier/lib/clap" -type f -print0)
mkdir -p "$work/earlier/share/icons/hicolor/64x64/apps"
cp "$work/earlier/share/icons/hicolor/48x48/apps/$app.png" "$work/earlier/share/icons/hicolor/64x64/apps/"

home="$work/home"
fresh_home() {
    rm -rf "$home"
    mkdir -p "$home/.vst3/Other.vst3" "$home/.local/share/applications" "$home/.lv2"
    echo other >"$home/.vst3/Other.vst3/module"
    echo other >"$home/.local/share/applications/other.desktop"
    echo 'export A=1' >"$home/.profile"
}
listing() { (cd "$1" && find . -printf '%y %m %s %P\n' | sort && find . -type f -exec sha256sum {} + | sort); }
install_sh() { # <release folder> [args...]
    local from=$1
    shift
    env -u XDG_DATA_HOME HOME="$home" sh "$from/install.sh" "$@"
}

# The listing of a complete installation of this release, over nothing.
fresh_home
pristine=$(listing "$home")
install_sh "$release" >/dev/null || fail "a plain install failed"
complete=$(listing "$home")
install_sh "$release" --uninstall >/dev/null || fail "a plain --uninstall failed"

if [ "$mode" = unwritable ]; then
    # Root writes where permissions forbid it: for root a bind mount of the folder onto itself,
    # made read-only; for anyone else the folder's permissions.
    read_only=''
    make_read_only() {
        if [ "$(id -u)" != 0 ]; then
            chmod a-w "$1" || return 1
        else
            mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" || return 1
        fi
        read_only=$1
    }
    release_mount() {
        if [ -n "$read_only" ]; then
            if [ "$(id -u)" != 0 ]; then chmod u+w "$read_only"; else umount "$read_only"; fi
        fi
        read_only=''
    }
    trap release_mount EXIT
    # The parts go in the order of their folders (clap, lv2, vst3, then bin and share): the CLAP
    # is in place by the time the LV2 folder refuses.
    for earlier in none installed; do
        fresh_home
        if [ "$earlier" = installed ]; then
            install_sh "$work/earlier" >/dev/null || fail "installing the earlier version failed"
        fi
        before=$(listing "$home")
        make_read_only "$home/.lv2" || {
            fail "cannot mount $home/.lv2 read-only here"
            finish
        }
        status=0
        install_sh "$release" >"$work/unwritable.log" 2>&1 || status=$?
        release_mount
        cat "$work/unwritable.log"
        [ "$status" != 0 ] || fail "install.sh succeeded into a read-only ~/.lv2 (earlier: $earlier)"
        grep -q "^install.sh: .*\.lv2" "$work/unwritable.log" || fail "no message naming the LV2 folder (earlier: $earlier)"
        diff <(echo "$before") <(listing "$home") ||
            fail "the failed run changed HOME (earlier: $earlier; < before, > after)"
        if [ "$earlier" = installed ]; then
            install_sh "$work/earlier" --uninstall >/dev/null || fail "--uninstall of the earlier version failed"
            diff <(echo "$pristine") <(listing "$home") || fail "the earlier version's --uninstall left files"
        fi
    done
    finish
    exit 0
fi

# killed: each run stops itself at a step (install.sh's test hook) and is killed there.
lib_parts=$(find "$release/lib" -mindepth 2 -maxdepth 2 | wc -l)
all_parts=$((lib_parts + $(find "$release/bin" "$release/share" ! -type d | wc -l)))

run_killed() { # <stop point>: starts install.sh, waits until it has stopped, kills it
    local pid state waited=0
    env -u XDG_DATA_HOME HOME="$home" KELTO_INSTALL_STOP="$1" sh "$release/install.sh" >/dev/null 2>&1 &
    pid=$!
    while :; do
        state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null || echo gone)
        [ "$state" = T ] && break
        if [ "$state" = gone ] || [ "$state" = Z ] || ((waited > 600)); then
            fail "install.sh did not stop at $1 (state $state)"
            kill -KILL "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
}

# Everything but our own state folder, where the killed run left its journal.
outside_state() { grep -v "[ /]\.local/share/$app\(/\|$\)"; }

for earlier in none installed; do
    for stop in stage:2 "place:1" "place:$lib_parts" "place:$all_parts" complete:1; do
        case_name="killed at $stop, earlier: $earlier"
        for then in uninstall install; do
            fresh_home
            if [ "$earlier" = installed ]; then
                install_sh "$work/earlier" >/dev/null || fail "installing the earlier version failed"
            fi
            before=$(listing "$home")
            run_killed "$stop" || continue
            if [ "${stop%%:*}" = stage ]; then
                diff <(outside_state <<<"$before") <(listing "$home" | outside_state) ||
                    fail "$case_name: a run killed while copying changed the installation (< before, > after)"
            fi
            if [ "$then" = install ]; then
                install_sh "$release" >/dev/null || fail "$case_name: installing again failed"
                diff <(echo "$complete") <(listing "$home") ||
                    fail "$case_name: installing again did not give the complete installation (< complete, > after)"
            fi
            install_sh "$release" --uninstall >"$work/uninstall.log" 2>&1 ||
                fail "$case_name, then $then: --uninstall failed: $(cat "$work/uninstall.log")"
            diff <(echo "$pristine") <(listing "$home") ||
                fail "$case_name, then $then: --uninstall did not restore HOME (< before, > after)"
        done
    done
done
finish
