# The tarball's install.sh, as a user runs it: into a scratch HOME that already holds other files,
# every file lands where the README says and the application starts from there; --uninstall
# brings the listing of HOME back to exactly what it was. The same below a --prefix.
source "$(dirname "$0")/common.sh" "$@"
app=$KELTO_APP_NAME

rm -rf "$work/tar-root" "$work/home" "$work/prefix"
mkdir -p "$work/tar-root"
tar -xJf "$tarball" -C "$work/tar-root"
release="$work/tar-root/$KELTO_TARBALL_NAME"
[ -x "$release/install.sh" ] || fail "the tarball has no executable install.sh at its top"

# What a user's folders already hold: none of it may be touched.
home="$work/home"
mkdir -p "$home/.vst3/Other.vst3" "$home/.local/share/applications" "$home/.local/bin"
echo other >"$home/.vst3/Other.vst3/module"
echo other >"$home/.local/share/applications/other.desktop"
echo 'export A=1' >"$home/.profile"

listing() { (cd "$1" && find . -printf '%y %m %s %P\n' | sort && find . -type f -exec sha256sum {} + | sort); }

# Each file of the release below $1 (or the file $1) must be at $2 with the same content.
same_tree() {
    local file
    if [ -f "$1" ]; then
        cmp -s "$1" "$2" || fail "not installed: $2"
        return
    fi
    while IFS= read -r -d '' file; do
        file=${file#"$1/"}
        cmp -s "$1/$file" "$2/$file" || fail "not installed: $2/$file"
    done < <(find "$1" -type f -print0)
}

check_installed() { # <plugin folder for a format> <bin> <share> (a function of the format's folder name)
    local plugin_dir=$1 bin=$2 share=$3 plugin folder bundle
    for plugin in "${plugins[@]}"; do
        IFS='|' read -r folder bundle _ <<<"$plugin"
        same_tree "$release/lib/$folder/$(basename "$bundle")" "$($plugin_dir "$folder")/$(basename "$bundle")"
    done
    [ -x "$bin/$app" ] || fail "not installed: $bin/$app"
    "$bin/$app" --help >/dev/null || fail "$bin/$app --help failed"
    same_tree "$release/share/icons" "$share/icons"
    same_tree "$release/share/doc" "$share/doc"
    local entry="$share/applications/$app.desktop"
    grep -qx "Exec=\"$bin/$app\"" "$entry" || fail "$entry does not start $bin/$app"
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
}

user_plugin_dir() { echo "$home/.$1"; }
before=$(listing "$home")
env -u XDG_DATA_HOME HOME="$home" sh "$release/install.sh" || fail "install.sh for the user failed"
check_installed user_plugin_dir "$home/.local/bin" "$home/.local/share"
# Again over itself, as an update does; then removed.
env -u XDG_DATA_HOME HOME="$home" sh "$release/install.sh" >/dev/null || fail "installing again failed"
env -u XDG_DATA_HOME HOME="$home" sh "$release/install.sh" --uninstall || fail "--uninstall failed"
diff <(echo "$before") <(listing "$home") || fail "--uninstall did not restore HOME (< before, > after)"
if env -u XDG_DATA_HOME HOME="$home" sh "$release/install.sh" --uninstall 2>/dev/null; then
    fail "--uninstall with nothing installed succeeded"
fi

prefix="$work/prefix"
mkdir -p "$prefix"
prefix_plugin_dir() { echo "$prefix/lib/$1"; }
before=$(listing "$prefix")
HOME="$home" sh "$release/install.sh" --prefix "$prefix" || fail "install.sh --prefix failed"
check_installed prefix_plugin_dir "$prefix/bin" "$prefix/share"
HOME="$home" sh "$release/install.sh" --uninstall --prefix "$prefix" || fail "--uninstall --prefix failed"
diff <(echo "$before") <(listing "$prefix") || fail "--uninstall --prefix did not restore the prefix"
finish
