# The .deb on a clean Debian 12: a minbase system made by debootstrap (cached under
# ~/.cache/kelto, copied fresh for each run), where apt-get installs the package with exactly its
# declared dependencies; Steinberg's validator passes on the installed VST3, lv2info finds the LV2
# in /usr/lib/lv2, the application answers --help; apt-get remove leaves none of its files.
#   CleanSystem.sh <package args...> <validator program>
source "$(dirname "$0")/common.sh" "$@"
shift 4
validator=$1
source "$scripts/common.sh"
app=$KELTO_APP_NAME

cache="${KELTO_CACHE:-$HOME/.cache/kelto}/chroot-bookworm-minbase"
if [ ! -x "$cache/usr/bin/apt-get" ]; then
    mirror=$(kelto_debian_mirror) || {
        echo "no Debian mirror found in /etc/apt"
        exit 1
    }
    rm -rf "$cache.tmp"
    debootstrap --variant=minbase bookworm "$cache.tmp" "$mirror" >"$work/debootstrap.log" 2>&1 || {
        tail -n 20 "$work/debootstrap.log"
        echo "debootstrap failed"
        exit 1
    }
    rm -rf "$cache.tmp/var/cache/apt/archives/"*.deb
    mv "$cache.tmp" "$cache"
fi

system="$work/system"
mounted=0
cleanup() {
    if [ "$mounted" = 1 ]; then
        umount "$system/proc" || umount -l "$system/proc"
    fi
    rm -rf "$system"
}
trap cleanup EXIT
rm -rf "$system"
cp -a "$cache" "$system"
cp /etc/resolv.conf "$system/etc/resolv.conf"
mount -t proc proc "$system/proc"
mounted=1
in_system() { chroot "$system" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DEBIAN_FRONTEND=noninteractive "$@"; }

cp "$deb" "$system/tmp/"
in_system apt-get -qq update || {
    echo "apt-get update failed in the clean system"
    exit 1
}
in_system dpkg-query -W -f '${Package}\n' | sort >"$work/before"

# What the declared dependencies pull in by themselves, as apt resolves them (first choices of
# alternatives), without the package.
depends=$(dpkg-deb -f "$deb" Depends | sed 's/([^)]*)//g; s/|[^,]*//g; s/,/ /g')
in_system apt-get install -s --no-install-recommends $depends | sed -n 's/^Inst \([^ ]*\) .*/\1/p' |
    sort >"$work/expected"

in_system apt-get install -y -qq --no-install-recommends "/tmp/$KELTO_DEB_FILE" >"$work/install.log" 2>&1 || {
    cat "$work/install.log"
    fail "apt-get install of the .deb failed"
    finish
}
in_system dpkg-query -W -f '${Package}\n' | sort | comm -13 "$work/before" - | grep -vx "$app" >"$work/pulled" || true
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
echo "pulled in: $(tr '\n' ' ' <"$work/pulled")"
diff -u "$work/expected" "$work/pulled" || fail "the install pulled in other packages than the declared dependencies (- closure, + pulled in)"

# The formats where hosts and desktops find them.
cp "$validator" "$system/tmp/validator"
in_system /tmp/validator "/usr/lib/vst3/$KELTO_PRODUCT_NAME.vst3" >"$work/validator.log" 2>&1 || {
    tail -n 30 "$work/validator.log"
    fail "Steinberg's validator fails on the installed VST3"
}
grep -E "Result: [0-9]+ tests passed, 0 tests failed" "$work/validator.log" || fail "the validator's summary is missing"

uri=$(sed -n 's/^<\([^>]*\)>$/\1/p' "$system/usr/lib/lv2/$KELTO_PRODUCT_NAME.lv2/manifest.ttl" | head -n 1)
in_system apt-get install -y -qq --no-install-recommends lilv-utils >/dev/null 2>&1 || fail "lilv-utils could not be installed"
info=$(in_system lv2info "$uri" 2>&1) || fail "lv2info $uri failed: $info"
# lv2info prints the bundle as a file URI, where a space is %20.
grep -Eq "/usr/lib/lv2/${KELTO_PRODUCT_NAME// /(%20| )}\.lv2/" <<<"$info" || fail "lv2info does not list the plug-in from /usr/lib/lv2: $info"
echo "lv2info $uri: $(grep -m1 'Name:' <<<"$info")"

in_system "$app" --help >"$work/help.log" 2>&1 || fail "$app --help failed: $(cat "$work/help.log")"
grep -q "^Usage: $app" "$work/help.log" || fail "$app --help printed no usage"

# Removal: none of the package's files stays; its own folders go too.
deb_files "$deb" >"$work/files"
dpkg-deb -c "$deb" | awk '$1 ~ /^d/' | sed -E 's/^([^ ]+ +){5}\.//; s|/$||' >"$work/dirs"
while IFS= read -r dir; do
    [ -d "$cache$dir" ] && echo "$dir"
done <"$work/dirs" >"$work/system-dirs"
in_system apt-get remove -y -qq "$app" >/dev/null 2>&1 || fail "apt-get remove failed"
while IFS= read -r file; do
    [ ! -e "$system$file" ] || fail "left after removal: $file"
done <"$work/files"
while IFS= read -r dir; do
    grep -qxF "$dir" "$work/system-dirs" || [ ! -e "$system$dir" ] || fail "folder left after removal: $dir"
done <"$work/dirs"
finish
