# The Windows build with MinGW-w64 (cmake/toolchains/mingw-w64-x86_64.cmake): what the framework's
# build leaves to MSVC (its libraries come from #pragma comment, which GCC ignores) and what a
# self-contained module needs.
if(NOT MINGW)
    message(FATAL_ERROR "Windows builds are made with MinGW-w64: see cmake/toolchains/")
endif()

# The framework's larger modules have more sections than a plain COFF object holds.
add_compile_options(-Wa,-mbig-obj)

# Windows 10 TH2 and later: MinGW's d2d1_3.h declares the Direct2D interfaces that the framework
# draws with only from that version on.
add_compile_definitions(NTDDI_VERSION=0x0A00000C _WIN32_WINNT=0x0A00)

# The system libraries the framework's modules name for MSVC: DLLs that every Windows 10 has, and
# (uuid, dxguid, sapi) interface ids only. The Windows tests check each module's imports.
set(KELTO_WINDOWS_SYSTEM_LIBS
    kernel32 user32 gdi32 advapi32 shell32 ole32 oleaut32 uuid comdlg32 comctl32 imm32 shlwapi
    version winmm ws2_32 wininet dbghelp rpcrt4 d2d1 d3d11 dcomp dxgi dwrite dwmapi dxguid sapi
    CACHE INTERNAL "")
target_link_libraries(juce_core INTERFACE ${KELTO_WINDOWS_SYSTEM_LIBS})

# Debian's JUCE tree has no copies of zlib, libpng and libjpeg: the static archives for Windows
# (zlib from Debian's libz-mingw-w64-dev, the others built by scripts/mingw-chroot.sh).
find_library(KELTO_LIBPNG_ARCHIVE NAMES libpng16.a libpng.a REQUIRED)
find_library(KELTO_LIBJPEG_ARCHIVE NAMES libjpeg.a REQUIRED)
find_library(KELTO_ZLIB_ARCHIVE NAMES libz.a REQUIRED)
find_path(KELTO_IMAGE_INCLUDE_DIR NAMES png.h jpeglib.h REQUIRED)
target_include_directories(juce_graphics SYSTEM INTERFACE "${KELTO_IMAGE_INCLUDE_DIR}")
target_link_libraries(juce_graphics INTERFACE "${KELTO_LIBPNG_ARCHIVE}" "${KELTO_LIBJPEG_ARCHIVE}")
target_link_libraries(juce_core INTERFACE "${KELTO_ZLIB_ARCHIVE}")

# Headers the toolchain lacks, in a folder of the tree searched before MinGW's own:
# - Dbghelp.h as the framework spells it (MinGW's is dbghelp.h, and Linux names are case-sensitive);
# - UI Automation: MinGW's headers lack ISelectionProvider2 and two text attribute ids that the
#   framework's accessibility code implements; Wine's (Debian 13's libwine-dev, generated like
#   MinGW's from the interface definitions) declare them. They replace MinGW's two alike files
#   whole, so that every declaration has one source.
set(KELTO_WINE_WINDOWS_HEADERS /opt/wine/usr/include/wine/wine/windows CACHE PATH
    "Wine's Windows headers (Debian's libwine-dev, unpacked by scripts/mingw-chroot.sh)")
set(kelto_extra_headers "${CMAKE_BINARY_DIR}/mingw-include")
file(MAKE_DIRECTORY "${kelto_extra_headers}")
file(CONFIGURE OUTPUT "${kelto_extra_headers}/Dbghelp.h" CONTENT "#include <dbghelp.h>\n")
foreach(header uiautomationcore.h uiautomationclient.h)
    if(NOT EXISTS "${KELTO_WINE_WINDOWS_HEADERS}/${header}")
        message(FATAL_ERROR "No ${header} in ${KELTO_WINE_WINDOWS_HEADERS}: see scripts/mingw-chroot.sh")
    endif()
    configure_file("${KELTO_WINE_WINDOWS_HEADERS}/${header}" "${kelto_extra_headers}/${header}" COPYONLY)
endforeach()
target_include_directories(juce_core SYSTEM BEFORE INTERFACE "${kelto_extra_headers}")
