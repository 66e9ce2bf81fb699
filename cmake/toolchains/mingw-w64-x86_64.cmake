# 64-bit Windows, cross-built with Debian's MinGW-w64 (g++ 14 with posix threads, headers 12), as
# scripts/mingw-chroot.sh provides it: the same sources and targets as the Linux build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_SYSTEM_VERSION 10.0)

set(KELTO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KELTO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELTO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KELTO_MINGW_PREFIX}-windres)

# The target's headers and libraries: MinGW's, and libpng and libjpeg built from Debian's sources
# (Debian packages no Windows build of them).
set(KELTO_MINGW_IMAGE_LIBS /opt/mingw-image CACHE PATH "libpng and libjpeg built for Windows")
set(CMAKE_FIND_ROOT_PATH /usr/${KELTO_MINGW_PREFIX} ${KELTO_MINGW_IMAGE_LIBS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
