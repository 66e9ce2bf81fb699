#!/usr/bin/env bash
# The release command: builds what ships (the plug-in formats and the application, one target)
# in the build tree (the same tree and settings as the tests), and writes into dist/:
#   <name>_<version>_<arch>.deb             for Debian and Ubuntu
#   <name>-<version>-linux-x86_64.tar.xz    for every other distribution, with install.sh
#   <name>-<version>-windows-x64.zip        the VST3, the CLAP and the application for 64-bit
#                                           Windows, cross-built
#   <name>-<version>-windows-x64-setup.exe  the same in an installer (NSIS)
#   SHA256SUMS                              of them all
# Names and version come from the CMake project. Two runs on the same commit give the same bytes:
# file times are the commit's (SOURCE_DATE_EPOCH), paths in the binaries are fixed, archive
# members sorted with fixed owners.
#
#   bash scripts/package.sh [--check-reproducible]
#
# --check-reproducible then builds the same commit again in a scratch folder and compares (in a
# checkout without uncommitted changes).
# KELTO_BUILD_DIR chooses the build tree, KELTO_WINDOWS_BUILD_DIR the Windows one, KELTO_DIST_DIR
# the output folder (default dist/).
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
            sed -n '2,19s/^# \{0,1\}//p' "$0"
            exit 0
            ;;
        *) die "unknown option: $arg (see --help)" ;;
    esac
done

# The comparison is of the commit: a working tree with changes would be compared with a clone
# that lacks them.
if [ "$check_reproducible" = 1 ] && [ -n "$(git -C "$root" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
    die "--check-reproducible compares the last commit with a clean clone of it, but this checkout has uncommitted changes: commit or stash them first"
fi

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

env_file="$build/package/package.env"
kelto_configure "$build" -DKELTO_VALIDATOR="$KELTO_VALIDATOR" || die "the build failed (configuring $build); nothing was written to $dist"
[ -f "$env_file" ] || die "the build tree $build makes no packages (a sanitizer tree, or no application)"
source "$env_file"
# One target builds what ships (the plug-in formats and the application), and nothing else.
cmake --build "$build" --target "$KELTO_RELEASE_TARGET" -j"$jobs" ||
    die "the build failed (target $KELTO_RELEASE_TARGET: $KELTO_RELEASE_TARGETS); nothing was written to $dist"

# Everything is made in a scratch folder and moved into dist/ only when complete.
work=$(mktemp -d "${TMPDIR:-/tmp}/kelto-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/out"
made=()

# The package kinds: each makes its files in $work/out from the build and names them in `made`.
# A kind for another system is another function in this list.
package_linux() {
    # CPack collects what the build made (its install step builds nothing).
    (cd "$work" && cpack --config "$KELTO_CPACK_CONFIG" -B "$work/cpack") >"$work/cpack.log" 2>&1 || {
        cat "$work/cpack.log" >&2
        die "CPack failed; nothing was written to $dist"
    }
    local deb="$work/cpack/$KELTO_DEB_FILE"
    [ -f "$deb" ] || die "CPack made no $KELTO_DEB_FILE"
    [ -f "$work/cpack/$KELTO_TARBALL_FILE" ] || die "CPack made no $KELTO_TARBALL_FILE"

    # CPack's archive generator stores files in the order the file system lists them; the tarball
    # is written again with its members sorted by name, numeric root owners and the commit's time.
    mkdir "$work/tree"
    tar -xJf "$work/cpack/$KELTO_TARBALL_FILE" -C "$work/tree" ||
        die "tar could not unpack CPack's $KELTO_TARBALL_FILE; nothing was written to $dist"
    tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
        --format=gnu -C "$work/tree" -cf - "$KELTO_TARBALL_NAME" | xz -9 -T1 >"$work/out/$KELTO_TARBALL_FILE" ||
        die "writing $KELTO_TARBALL_FILE failed (tar or xz); nothing was written to $dist"
    cp "$deb" "$work/out/" || die "cannot copy $KELTO_DEB_FILE"
    made+=("$KELTO_DEB_FILE" "$KELTO_TARBALL_FILE")
}

# The Windows release, from the cross-built tree (scripts/windows.sh builds what ships, in the
# Debian 13 MinGW-w64 system): a zip, and an installer made with NSIS from the same folder.
package_windows() {
    local win="${KELTO_WINDOWS_BUILD_DIR:-$root/build-win}" stage line format name bundle
    bash "$root/scripts/windows.sh" --build kelto_release ||
        die "the Windows build failed (target kelto_release in $win); nothing was written to $dist"
    [ -f "$win/package/package.env" ] || die "the Windows tree $win makes no packages"
    (
        source "$win/package/package.env"
        # Staged in the tree, where the cross-build system sees it.
        rm -rf "$win/package/stage"
        stage="$win/package/stage/$KELTO_WINDOWS_PACKAGE_NAME"
        mkdir -p "$stage/third-party"
        while IFS='|' read -r format name bundle; do
            [ -n "$format" ] || continue
            mkdir -p "$stage/$format"
            cp -R "$bundle" "$stage/$format/" || die "cannot copy $bundle"
        done <<<"$KELTO_WINDOWS_PLUGINS"
        cp "$KELTO_WINDOWS_APP_PROGRAM" "$stage/$KELTO_WINDOWS_APP_FILE" || die "cannot copy $KELTO_WINDOWS_APP_PROGRAM"
        # Without their symbol tables, as the Linux packages ship theirs: by the cross-build
        # system's strip, which dates the PE header by SOURCE_DATE_EPOCH (Debian 12's uses the clock).
        find "$stage" -type f \( -name '*.vst3' -o -name '*.clap' -o -name '*.exe' \) -print0 |
            xargs -0 bash "$root/scripts/mingw-chroot.sh" x86_64-w64-mingw32-strip --strip-unneeded ||
            die "strip failed on the Windows modules and the application"
        cp "$win/package/README.txt" "$win/package/licences/LICENSE.txt" "$stage/" &&
            cp "$win/package/licences/third-party/"*.txt "$stage/third-party/" || die "cannot copy the documents"
        find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

        # Members sorted by name, each dated by the commit (in UTC), without the extra fields that
        # would carry the files' owners and change times.
        command -v zip >/dev/null || die "missing tool: zip (Debian package zip)"
        (cd "$win/package/stage" && find "$KELTO_WINDOWS_PACKAGE_NAME" -type f | LC_ALL=C sort |
            TZ=UTC zip -q -X -D -9 "$work/out/$KELTO_WINDOWS_ZIP_FILE" -@) ||
            die "writing $KELTO_WINDOWS_ZIP_FILE failed; nothing was written to $dist"
        command -v makensis >/dev/null || die "missing tool: makensis (Debian package nsis)"
        makensis -V2 -DSTAGE="$stage" -DOUTFILE="$work/out/$KELTO_WINDOWS_SETUP_FILE" \
            "$win/package/installer.nsi" >"$work/nsis.log" 2>&1 || {
            cat "$work/nsis.log" >&2
            die "NSIS failed on $KELTO_WINDOWS_SETUP_FILE; nothing was written to $dist"
        }
        printf '%s\n' "$KELTO_WINDOWS_ZIP_FILE" "$KELTO_WINDOWS_SETUP_FILE" >"$work/windows.made"
    ) || exit 1
    mapfile -t -O "${#made[@]}" made <"$work/windows.made"
}
# KELTO_PACKAGE_KINDS narrows the kinds made (the package tests make the Linux ones alone).
read -r -a kinds <<<"${KELTO_PACKAGE_KINDS:-linux windows}"

for kind in "${kinds[@]}"; do
    declare -F "package_$kind" >/dev/null || die "no package kind $kind (linux, windows)"
    "package_$kind"
done
(cd "$work/out" && sha256sum "${made[@]}" >SHA256SUMS) || die "sha256sum failed; nothing was written to $dist"
made+=(SHA256SUMS)

for file in "${made[@]}"; do
    cp "$work/out/$file" "$dist/.$file.part" && mv -f "$dist/.$file.part" "$dist/$file" || {
        rm -f "$dist/.$file.part"
        die "cannot write $dist/$file"
    }
done
echo "Wrote $(printf "$dist/%s, " "${made[@]}" | sed 's/, $//')"

if [ "$check_reproducible" = 1 ]; then
    # The same commit in another folder, built from scratch with its own build tree (no ccache:
    # objects cached from this folder would hide a path compiled into them).
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelto-reproduce.XXXXXX")
    git clone -q --no-hardlinks "$root" "$scratch/checkout" || die "cannot clone the checkout"
    git -C "$scratch/checkout" checkout -q "$(git -C "$root" rev-parse HEAD)"
    KELTO_BUILD_DIR="$scratch/checkout/build" KELTO_DIST_DIR="$scratch/dist" CCACHE_BASEDIR= CCACHE_DISABLE=1 \
        bash "$scratch/checkout/scripts/package.sh" || die "the second build failed (in $scratch)"
    same=1
    for file in "${made[@]}"; do
        [ "$file" != SHA256SUMS ] || continue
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
