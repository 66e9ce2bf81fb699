# What users read names every shipped format (from the one list): the .deb's summary and
# description as apt shows them, install.sh's help with each format's folder in HOME, the
# AppStream entry, the manual page, and the README's introduction and its tables of where each
# format lands.
#   CheckTexts.sh <package args...> <README>
source "$(dirname "$0")/common.sh" "$@"
shift 4
readme=$1
app=$KELTO_APP_NAME

root="$work/deb-root"
rm -rf "$root" "$work/tar-root"
mkdir -p "$root" "$work/tar-root"
dpkg-deb -x "$deb" "$root"
tar -xJf "$tarball" -C "$work/tar-root"

# Read whole, not piped into head: under pipefail a writer cut short by head fails the script.
fields=$(dpkg-deb -f "$deb" Description)
summary=$(head -n 1 <<<"$fields")
description=$(tail -n +2 <<<"$fields")
help=$(sh "$work/tar-root/$KELTO_TARBALL_NAME/install.sh" --help)
metainfo=$(cat "$root"/usr/share/metainfo/*.metainfo.xml)
manual=$(zcat "$root/usr/share/man/man1/$app.1.gz")
# The README's introduction (up to its first section) and a section of it by its heading.
intro=$(awk '/^## /{exit} {print}' "$readme")
section() { awk -v heading="## $1" '$0 == heading {on = 1; next} /^## / {on = 0} on' "$readme"; }
install_section=$(section Install)
build_section=$(section "Build from source")
echo "Summary: $summary"
echo "Description:"
echo "$description"

# A format's name is its folder in capitals; it must stand as a word.
names_format() { grep -Eq "(^|[^A-Za-z0-9])$2([^A-Za-z0-9]|$)" <<<"$1"; }
for plugin in "${plugins[@]}"; do
    IFS='|' read -r folder _ <<<"$plugin"
    format=${folder^^}
    for text in summary description help metainfo manual intro install_section build_section; do
        names_format "${!text}" "$format" || fail "the $text does not name $format"
    done
    grep -qF "~/.$folder" <<<"$help" || fail "install.sh's help does not name ~/.$folder"
    for place in "/usr/lib/$folder/" "~/.$folder/" "DIR/lib/$folder/"; do
        grep -qF "$place" <<<"$install_section" || fail "the README's Install section does not name $place"
    done
    grep -qF "~/.$folder/" <<<"$build_section" || fail "the README's build section does not name ~/.$folder/"
done
# The .deb's description as apt shows it: no line beyond 80 columns.
long=$(awk 'length > 80' <<<"$description")
[ -z "$long" ] || fail "description lines longer than 80 columns: $long"
finish
