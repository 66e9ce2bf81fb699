#!/usr/bin/env bash
# Runs a command in the Windows cross-build system: a Debian 13 minbase system with its
# MinGW-w64 (g++ 14, posix threads, headers 12), made once by debootstrap and cached under
# ~/.cache/kelto, with libpng and libjpeg built for Windows from Debian's source packages.
#   mingw-chroot.sh [--wine10] <command> [args...]
# --wine10 adds, once, Debian 13's Wine 10 and Xvfb (wine_packages below) for the tests that need
# Wine 10 (tests/windows/UiaClientTest.sh, Wine10Run.sh); a build alone never installs them.
# The checkout, ~/.cache/kelto and the ccache folder appear inside at the same paths as outside,
# so a tree configured inside is tested from outside (under Wine). The mounts live in a mount
# namespace of the command's own and end with it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"
cache="${KELTO_CACHE:-$HOME/.cache/kelto}"
system="$cache/chroot-trixie-mingw"
ccache_dir="${CCACHE_DIR:-$HOME/.cache/ccache}"
# The one copy of CLAP's headers that every build uses (Debian 12's dpf-source), read-only.
clap_dir="${KELTO_CLAP_INCLUDE_DIR:-/usr/share/dpf/distrho/src/clap}"
log() { printf '[mingw] %s\n' "$*" >&2; }

# What the cross build needs; libwine-dev only for the few COM interfaces that MinGW's headers
# lack (its Windows headers are unpacked beside, not installed: the package would pull in Wine).
# The framework's helper program (juceaide) is built for the build machine, with the framework's
# Linux dependencies; googletest's sources for the test programs.
packages=(g++-mingw-w64-x86-64-posix mingw-w64-common libz-mingw-w64-dev cmake ninja-build ccache
    make dpkg-dev ca-certificates patch googletest
    g++ pkg-config libfreetype-dev libfontconfig-dev libpng-dev libjpeg-dev zlib1g-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev)

# Wine 10, whose UI Automation client works where the host's Wine 8 has none and which keeps
# Windows' kinds of DPI awareness apart, a virtual display for it, and the font the framework
# draws text in under Wine: about 170 packages, 220 MB to fetch (Wine brings Mesa, LLVM and
# FFmpeg's libraries).
wine_packages=(wine wine64 xvfb ttf-bitstream-vera)

in_system() {
    chroot "$1" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DEBIAN_FRONTEND=noninteractive \
        LANG=C.UTF-8 "${@:2}"
}

# A list of packages, once per change of it; the stamp file names the list.
#   install_packages <system> <stamp file> <package...>
install_packages() {
    local sys=$1 stamp_file=$1/etc/$2 stamp
    shift 2
    stamp=$(printf '%s\n' "$@" | sha256sum | cut -c1-12)
    [ "$(cat "$stamp_file" 2>/dev/null)" != "$stamp" ] || return 0
    log "installing $*"
    in_system "$sys" apt-get install -y -qq --no-install-recommends "$@" >/dev/null 2>&1 || {
        in_system "$sys" apt-get -qq update
        in_system "$sys" apt-get install -y -qq --no-install-recommends "$@" >/dev/null
    }
    rm -f "$sys/var/cache/apt/archives/"*.deb
    echo "$stamp" >"$stamp_file"
}

make_system() {
    local mirror tmp=$system.tmp
    mirror=$(kelto_debian_mirror) || { log "no Debian mirror found in /etc/apt"; exit 1; }
    rm -rf "$tmp"
    log "making a Debian 13 minbase system"
    debootstrap --variant=minbase trixie "$tmp" "$mirror" >"$cache/debootstrap-trixie.log" 2>&1 || {
        tail -n 20 "$cache/debootstrap-trixie.log" >&2
        log "debootstrap failed"
        exit 1
    }
    printf 'deb %s trixie main\ndeb-src %s trixie main\n' "$mirror" "$mirror" >"$tmp/etc/apt/sources.list"
    rm -f "$tmp/etc/apt/sources.list.d/"*
    cp /etc/resolv.conf "$tmp/etc/resolv.conf"
    in_system "$tmp" apt-get -qq update
    install_packages "$tmp" kelto-packages "${packages[@]}"
    mkdir -p "$tmp/opt/wine"
    (cd "$tmp/tmp" && in_system "$tmp" sh -c 'cd /tmp && apt-get download -qq libwine-dev') >/dev/null
    dpkg-deb -x "$tmp"/tmp/libwine-dev_*.deb "$tmp/opt/wine"
    rm -f "$tmp"/tmp/*.deb "$tmp/var/cache/apt/archives/"*.deb
    mv -T "$tmp" "$system"
}

# libpng and libjpeg (Debian's libpng1.6 and libjpeg-turbo sources), static, for Windows, into
# /opt/mingw-image in the system: Debian packages no Windows build of them. Where the archive
# lacks a source package's Debian part (a mirror behind its own index), the upstream tarball that
# apt fetched and checked against the index is built as it is.
build_image_libraries() {
    local sys=$1
    log "building libpng and libjpeg for Windows from Debian's sources"
    in_system "$sys" bash -euo pipefail -c '
        rm -rf /opt/src && mkdir -p /opt/src && cd /opt/src
        for source in libpng1.6 libjpeg-turbo; do
            if ! apt-get source -qq "$source" >"$source.log" 2>&1; then
                orig=$(ls "${source}"_*.orig.tar.* 2>/dev/null | head -n 1)
                [ -n "$orig" ] || { cat "$source.log"; exit 1; }
                echo "[mingw] $source: no Debian part in the archive; building the upstream $orig" >&2
                mkdir -p "$source-upstream" && tar -xf "$orig" -C "$source-upstream" --strip-components=1
            fi
        done
        png=$(ls -d libpng1.6-*/ libpng1.6-upstream/ 2>/dev/null | head -n 1)
        jpeg=$(ls -d libjpeg-turbo-*/ libjpeg-turbo-upstream/ 2>/dev/null | head -n 1)
        prefix=/opt/mingw-image
        common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_SYSTEM_NAME=Windows
            -DCMAKE_SYSTEM_PROCESSOR=x86_64
            -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc-posix -DCMAKE_RC_COMPILER=x86_64-w64-mingw32-windres
            -DCMAKE_FIND_ROOT_PATH=/usr/x86_64-w64-mingw32 -DCMAKE_INSTALL_PREFIX=$prefix
            -DCMAKE_POSITION_INDEPENDENT_CODE=ON)
        cmake -S "$jpeg" -B jpeg-build "${common[@]}" -Wno-dev -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF \
            -DREQUIRE_SIMD=OFF -DWITH_SIMD=OFF >/dev/null
        cmake --build jpeg-build -j2 >/dev/null && cmake --install jpeg-build >/dev/null
        # As Debian ships it: the framework reads the library'"'"'s internal header too.
        cp "$jpeg/jpegint.h" "$prefix/include/"
        cmake -S "$png" -B png-build "${common[@]}" -DPNG_SHARED=OFF -DPNG_TESTS=OFF \
            -DPNG_TOOLS=OFF -DZLIB_ROOT=/usr/x86_64-w64-mingw32 >/dev/null
        cmake --build png-build -j2 >/dev/null && cmake --install png-build >/dev/null
        rm -rf jpeg-build png-build'
}

[ -x "$system/usr/bin/x86_64-w64-mingw32-g++-posix" ] || make_system
install_packages "$system" kelto-packages "${packages[@]}"
if [ "${1:-}" = --wine10 ]; then
    shift
    install_packages "$system" kelto-wine-packages "${wine_packages[@]}"
fi
[ -f "$system/opt/mingw-image/lib/libjpeg.a" ] || build_image_libraries "$system"

[ $# -gt 0 ] || exit 0
mkdir -p "$ccache_dir"
cwd=$(pwd)
exec unshare --mount --propagation private bash -euo pipefail -c '
    system=$1 root=$2 cache=$3 ccache_dir=$4 cwd=$5 clap_dir=$6
    shift 6
    for dir in "$root" "$cache" "$ccache_dir" "$clap_dir"; do
        mkdir -p "$system$dir"
        mount --bind "$dir" "$system$dir"
    done
    mount -o remount,bind,ro "$system$clap_dir"
    mount -t proc proc "$system/proc"
    mount --bind /dev "$system/dev"
    cd "$system"
    exec chroot "$system" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        CCACHE_DIR="$ccache_dir" CCACHE_BASEDIR="$root" ${SOURCE_DATE_EPOCH:+SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH} \
        bash -c "cd \"\$0\" && exec \"\$@\"" "$cwd" "$@"' \
    bash "$system" "$root" "$cache" "$ccache_dir" "$cwd" "$clap_dir" "$@"
