#!/usr/bin/env bash
# The release command: builds the plug-ins and the application in the build tree (the same tree
# and settings as the tests), and writes into dist/:
#   <name>_<version>_<arch>.deb             for Debian and Ubuntu
#   <name>-<version>-linux-x86_64.tar.xz    for every other distribution, with install.sh
#   SHA256SUMS                              of both
# Names and version come from the CMake project. Two runs on the same commit give the same bytes:
# file times are the commit's (SOURCE_DATE_EPOCH), paths in the binaries are fixed, archive
# members sorted with fixed owners.
#
#   bash scripts/package.sh [--check-reproducible]
#
# --check-reproducible then builds the same commit again in a scratch folder and compares.
# KELTO_BUILD_DIR chooses the build tree, KELTO_DIST_DIR the output folder (default dist/).
set -euo pipefail
source "$(dirname "$0")/common.sh"
dist="${KELTO_DIST_DIR:-$root/dist}"

die() {
    printf 'package: %s\n' "$*" >&2
    exit 1
}

check_reproducible=0
for arg in "$@"; do
    case "$arg" in
        --check-reproducible) check_reproducible=1 ;;
        -h | --help)
            sed -n '2,15s/^# \{0,1\}//p' "$0"
            exit 0
            ;;
        *) die "unknown option: $arg (see --help)" ;;
    esac
done

kelto_fetch_deps || die "installing the build's packages or fetching JUCE failed"

# Each tool with the Debian package that provides it.
for tool in cmake:cmake cpack:cmake git:git dpkg-shlibdeps:dpkg-dev file:file strip:binutils \
    tar:tar xz:xz-utils sha256sum:coreutils; do
    command -v "${tool%%:*}" >/dev/null || die "missing tool: ${tool%%:*} (Debian package ${tool#*:})"
done

# Nothing is built before the output folder is known to be writable.
mkdir -p "$dist" 2>/dev/null || die "cannot create the output folder $dist"
probe=$(mktemp -p "$dist" .probe.XXXXXX 2>/dev/null) || die "cannot write into the output folder $dist"
rm -f "$probe"

# common.sh dates every build by the last commit.
[ -n "${SOURCE_DATE_EPOCH:-}" ] || die "no commit to date the release by (set SOURCE_DATE_EPOCH)"
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
    echo "package: note: the checkout has uncommitted changes; the files are dated by the last commit" >&2
fi

{ kelto_configure "$build" -DKELTO_VALIDATOR="$KELTO_VALIDATOR" &&
    cmake --build "$build" --target KeltoZavi_VST3 KeltoZavi_LV2 KeltoZaviApp_Standalone -j"$jobs"; } ||
    die "the build failed; nothing was written to $dist"

env_file="$build/package/package.env"
[ -f "$env_file" ] || die "the build tree $build makes no packages (a sanitizer tree, or no application)"
source "$env_file"

# Everything is made in a scratch folder and moved into dist/ only when complete.
work=$(mktemp -d "${TMPDIR:-/tmp}/kelto-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$work" && cpack --config "$KELTO_CPACK_CONFIG" -B "$work/cpack") >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    die "CPack failed; nothing was written to $dist"
}
deb="$work/cpack/$KELTO_DEB_FILE"
[ -f "$deb" ] || die "CPack made no $KELTO_DEB_FILE"
[ -f "$work/cpack/$KELTO_TARBALL_FILE" ] || die "CPack made no $KELTO_TARBALL_FILE"

# CPack's archive generator stores files in the order the file system lists them; the tarball is
# written again with its members sorted by name, numeric root owners and the commit's time.
mkdir "$work/tree" "$work/out"
tar -xJf "$work/cpack/$KELTO_TARBALL_FILE" -C "$work/tree"
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
    --format=gnu -C "$work/tree" -cf - "$KELTO_TARBALL_NAME" | xz -9 -T1 >"$work/out/$KELTO_TARBALL_FILE"
cp "$deb" "$work/out/"
(cd "$work/out" && sha256sum "$KELTO_DEB_FILE" "$KELTO_TARBALL_FILE" >SHA256SUMS)

for file in "$KELTO_DEB_FILE" "$KELTO_TARBALL_FILE" SHA256SUMS; do
    cp "$work/out/$file" "$dist/.$file.part" && mv -f "$dist/.$file.part" "$dist/$file" || {
        rm -f "$dist/.$file.part"
        die "cannot write $dist/$file"
    }
done
echo "Wrote $dist/$KELTO_DEB_FILE, $dist/$KELTO_TARBALL_FILE and $dist/SHA256SUMS"

if [ "$check_reproducible" = 1 ]; then
    # The same commit in another folder, built from scratch with its own build tree (no ccache:
    # objects cached from this folder would hide a path compiled into them).
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelto-reproduce.XXXXXX")
    git clone -q --no-hardlinks "$root" "$scratch/checkout" || die "cannot clone the checkout"
    git -C "$scratch/checkout" checkout -q "$(git -C "$root" rev-parse HEAD)"
    KELTO_BUILD_DIR="$scratch/checkout/build" KELTO_DIST_DIR="$scratch/dist" CCACHE_BASEDIR= CCACHE_DISABLE=1 \
        bash "$scratch/checkout/scripts/package.sh" || die "the second build failed (in $scratch)"
    same=1
    for file in "$KELTO_DEB_FILE" "$KELTO_TARBALL_FILE"; do
        if cmp -s "$dist/$file" "$scratch/dist/$file"; then
            echo "reproducible: $file is byte-identical"
        else
            echo "NOT reproducible: $file differs (the second build is in $scratch)" >&2
            same=0
        fi
    done
    [ "$same" = 1 ] || exit 1
    rm -rf "$scratch"
fi
