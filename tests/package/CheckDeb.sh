# The .deb: exactly the layout it promises, lintian without errors or warnings, Depends as
# dpkg-shlibdeps computes it, and the desktop entry and AppStream entry valid as installed.
#   CheckDeb.sh <package args...> <AppStream ID> <icon sizes>
source "$(dirname "$0")/common.sh" "$@"
shift 4
bundle_id=$1
icon_sizes=$2
app=$KELTO_APP_NAME

root="$work/deb-root"
rm -rf "$root"
mkdir -p "$root"
dpkg-deb -x "$deb" "$root"

# The layout, from the bundles as the build made them and the names of the application.
{
    for plugin in "${plugins[@]}"; do
        IFS='|' read -r folder bundle _ <<<"$plugin"
        if [ -d "$bundle" ]; then
            (cd "$bundle" && find . ! -type d) | sed "s|^\./|/usr/lib/$folder/$(basename "$bundle")/|"
        else
            echo "/usr/lib/$folder/$(basename "$bundle")"
        fi
    done
    echo "/usr/bin/$app"
    echo "/usr/share/applications/$app.desktop"
    for size in $icon_sizes; do
        echo "/usr/share/icons/hicolor/${size}x${size}/apps/$app.png"
    done
    echo "/usr/share/metainfo/$bundle_id.metainfo.xml"
    echo "/usr/share/man/man1/$app.1.gz"
    for doc in copyright changelog.gz third-party/libjpeg-turbo third-party/libpng third-party/libstdc++ third-party/zlib; do
        echo "/usr/share/doc/$app/$doc"
    done
    echo "/usr/share/lintian/overrides/$app"
} | sort >"$work/expected-files"
deb_files "$deb" >"$work/deb-files"
diff -u "$work/expected-files" "$work/deb-files" || fail "the .deb's files differ from the layout (- expected, + in the .deb)"

owners=$(dpkg-deb -c "$deb" | awk '$2 != "root/root"')
[ -z "$owners" ] || fail "entries not owned by root: $owners"

# lintian: no error and no warning that is not overridden with its reason.
lintian_out=$(lintian --fail-on error,warning "$deb" 2>&1) || fail "lintian failed"
echo "$lintian_out"
if grep -E '^[EW]: ' <<<"$lintian_out"; then
    fail "lintian reports errors or warnings"
fi

# Depends: what dpkg-shlibdeps computes for the binaries, and none of the libraries linked in.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
mkdir -p "$work/shlibdeps/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$app" "$app" >"$work/shlibdeps/debian/control"
elves=()
while IFS= read -r -d '' file; do
    is_elf "$file" && elves+=("-e$file")
done < <(find "$root" -type f -print0)
computed=$(cd "$work/shlibdeps" && dpkg-shlibdeps -O "${elves[@]}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
normalise() { tr ',' '\n' | sed 's/^ *//; s/ *$//' | sort; }
[ "$(normalise <<<"$depends")" = "$(normalise <<<"$computed")" ] ||
    fail "Depends is not what dpkg-shlibdeps computes: $computed"
if grep -Eq 'libstdc\+\+|libgcc-s|libpng|libjpeg|zlib1g' <<<"$depends"; then
    fail "Depends names a library that is linked in: $depends"
fi

# The installed desktop entry and AppStream entry, by their own validators.
entry="$root/usr/share/applications/$app.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
grep -qx "Exec=\"/usr/bin/$app\"" "$entry" || fail "the desktop entry does not start /usr/bin/$app"
appstreamcli validate --no-net "$root/usr/share/metainfo/$bundle_id.metainfo.xml" ||
    fail "appstreamcli rejects the AppStream entry"

# The copyright file: machine-readable, with our licence and those of JUCE and the VST3 SDK.
copyright="$root/usr/share/doc/$app/copyright"
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in Debian's machine-readable format"
for licence in 'AGPL-3+' 'AGPL-3' 'GPL-3'; do
    grep -qx "License: $licence" "$copyright" || fail "the copyright file has no licence paragraph $licence"
done
grep -q '^Files: juce/modules/\*' "$copyright" || fail "the copyright file does not name JUCE"
grep -q '^Files: .*VST3_SDK' "$copyright" || fail "the copyright file does not name the VST3 SDK"
head -n 1 <<<"$(zcat "$root/usr/share/doc/$app/changelog.gz")" | grep -q "^$app ($KELTO_VERSION)" ||
    fail "the changelog does not start with this version"
finish
