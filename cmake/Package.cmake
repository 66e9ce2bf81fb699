# The release, made by CPack from the install rules (scripts/package.sh runs it on the build
# tree): a .deb for Debian and Ubuntu, and a tarball with an install script for every other
# distribution. Both hold the plug-ins, the application and the documents; installed below
# /usr, or by the tarball's script into the user's folders or a prefix.

# What ships, from the one list of shipped formats that plugin/CMakeLists.txt keeps: one target
# builds exactly those and the application, and the package command builds it alone. CPack only
# collects what it built: its install step does not build `all` (the tests) again.
get_property(kelto_shipped_targets GLOBAL PROPERTY KELTO_SHIPPED_TARGETS)
set(kelto_release_target kelto_release)
add_custom_target(${kelto_release_target})
add_dependencies(${kelto_release_target} ${kelto_shipped_targets} KeltoZaviApp_Standalone)
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
list(JOIN kelto_shipped_targets " " kelto_release_targets)

# Every text that names the formats takes them from the same list: "VST3, LV2 and CLAP", and the
# user's folders install.sh puts them in, "~/.vst3, ~/.lv2 and ~/.clap".
get_property(kelto_plugins GLOBAL PROPERTY KELTO_SHIPPED_PLUGINS)
set(kelto_format_names)
set(kelto_user_dirs)
foreach(plugin IN LISTS kelto_plugins)
    string(REGEX REPLACE "\\|.*$" "" folder "${plugin}")
    string(TOUPPER "${folder}" format)
    list(APPEND kelto_format_names "${format}")
    list(APPEND kelto_user_dirs "~/.${folder}")
endforeach()
function(kelto_join_and out)
    set(items ${ARGN})
    list(POP_BACK items last)
    list(JOIN items ", " text)
    if(text)
        set(text "${text} and ${last}")
    else()
        set(text "${last}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()
kelto_join_and(KELTO_FORMAT_NAMES ${kelto_format_names})
kelto_join_and(KELTO_USER_PLUGIN_DIRS ${kelto_user_dirs})

# kelto_wrap(<out> <width> <text>): the text's words in lines of at most <width> columns; words
# joined by "~" stay on one line, joined by a space.
function(kelto_wrap out width text)
    string(REGEX REPLACE "[ \n]+" ";" words "${text}")
    set(result)
    set(line)
    foreach(word IN LISTS words)
        string(LENGTH "${line} ${word}" length)
        if(line AND length GREATER width)
            string(APPEND result "${line}\n")
            set(line "${word}")
        elseif(line)
            string(APPEND line " ${word}")
        else()
            set(line "${word}")
        endif()
    endforeach()
    string(REPLACE "~" " " result "${result}${line}")
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The maintainer's address is on the vendor's domain, the bundle ID read backwards.
string(REGEX REPLACE "^([^.]+)\\.([^.]+)\\..*$" "\\2.\\1" KELTO_VENDOR_DOMAIN "${KELTO_BUNDLE_ID}")
string(REGEX REPLACE "^([^.]+\\.[^.]+)\\..*$" "\\1" KELTO_DEVELOPER_ID "${KELTO_BUNDLE_ID}")
set(KELTO_PACKAGE_CONTACT "${KELTO_COMPANY_NAME} <packages@${KELTO_VENDOR_DOMAIN}>")

# The copyright files of the static libraries linked into the programs, from the Debian packages
# that provide their archives.
set(KELTO_THIRD_PARTY)
if(KELTO_LIBPNG_ARCHIVE)
    list(APPEND KELTO_THIRD_PARTY
        "libpng=${KELTO_LIBPNG_ARCHIVE}" "libjpeg-turbo=${KELTO_LIBJPEG_ARCHIVE}" "zlib=${KELTO_ZLIB_ARCHIVE}")
endif()
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.a
    OUTPUT_VARIABLE libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
list(APPEND KELTO_THIRD_PARTY "libstdc++=${libstdcxx}")
set(KELTO_THIRD_PARTY_COPYRIGHTS)
foreach(entry IN LISTS KELTO_THIRD_PARTY)
    string(REGEX REPLACE "=.*" "" name "${entry}")
    string(REGEX REPLACE "^[^=]*=" "" archive "${entry}")
    execute_process(COMMAND dpkg-query -S "${archive}" OUTPUT_VARIABLE owner RESULT_VARIABLE failed)
    string(REGEX REPLACE ":.*" "" owner "${owner}")
    if(failed OR NOT EXISTS "/usr/share/doc/${owner}/copyright")
        message(FATAL_ERROR "No copyright file for ${archive} (package ${owner})")
    endif()
    list(APPEND KELTO_THIRD_PARTY_COPYRIGHTS "${name}=/usr/share/doc/${owner}/copyright")
endforeach()

# Documents written at install time, dated by SOURCE_DATE_EPOCH when it is set (the package
# command sets it to the commit's date): the copyright and changelog; the AppStream entry and the
# manual page.
set(kelto_generated_vars "
    set(KELTO_SOURCE_DIR [[${PROJECT_SOURCE_DIR}]])
    set(KELTO_PRODUCT_NAME [[${KELTO_PRODUCT_NAME}]])
    set(KELTO_APP_NAME [[${KELTO_APP_NAME}]])
    set(KELTO_COMPANY_NAME [[${KELTO_COMPANY_NAME}]])
    set(KELTO_BUNDLE_ID [[${KELTO_BUNDLE_ID}]])
    set(KELTO_DEVELOPER_ID [[${KELTO_DEVELOPER_ID}]])
    set(KELTO_PACKAGE_CONTACT [[${KELTO_PACKAGE_CONTACT}]])
    set(KELTO_THIRD_PARTY_COPYRIGHTS [[${KELTO_THIRD_PARTY_COPYRIGHTS}]])
    set(KELTO_FORMAT_NAMES [[${KELTO_FORMAT_NAMES}]])
    set(PROJECT_VERSION [[${PROJECT_VERSION}]])")
install(CODE "${kelto_generated_vars}
    set(KELTO_GENERATE docs)
    include([[${PROJECT_SOURCE_DIR}/cmake/InstallGenerated.cmake]])" COMPONENT doc)
install(CODE "${kelto_generated_vars}
    set(KELTO_GENERATE app)
    include([[${PROJECT_SOURCE_DIR}/cmake/InstallGenerated.cmake]])" COMPONENT app)

# Warnings of lintian that are accepted, each with its reason; in the .deb only.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
    DESTINATION share/lintian/overrides RENAME ${KELTO_APP_NAME} COMPONENT deb)

# The tarball's own: the install script and the licence of the whole.
configure_file(${PROJECT_SOURCE_DIR}/packaging/install.sh.in ${PROJECT_BINARY_DIR}/package/install.sh @ONLY)
install(PROGRAMS ${PROJECT_BINARY_DIR}/package/install.sh DESTINATION . COMPONENT tarball)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT tarball)

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE KELTO_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
set(KELTO_DEB_FILE "${KELTO_APP_NAME}_${PROJECT_VERSION}_${KELTO_DEB_ARCH}.deb")
set(KELTO_TARBALL_NAME "${KELTO_APP_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")

set(CPACK_PACKAGE_NAME "${KELTO_APP_NAME}")
set(CPACK_PACKAGE_VENDOR "${KELTO_COMPANY_NAME}")
set(CPACK_PACKAGE_CONTACT "${KELTO_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
list(JOIN kelto_format_names ", " kelto_format_list)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ring modulator effect (${kelto_format_list} and standalone)")
# Lines of the .deb's description stay within 80 columns.
kelto_wrap(CPACK_PACKAGE_DESCRIPTION 79 "\
${KELTO_PRODUCT_NAME} multiplies the input by a sine carrier from 1~Hz (slow
tremolo) to 5~kHz (clangorous metal), blends the result with the dry signal and
applies a smoothed output gain. Six factory presets, no latency, mono or
stereo. It comes as ${KELTO_FORMAT_NAMES} plug-ins for music hosts, and as an
application of its own that plays through JACK or ALSA.")
set(CPACK_GENERATOR DEB TXZ)
# Staged below DESTDIR with the final prefix (CPACK_INSTALL_PREFIX, set for each generator in
# cmake/PackageGenerators.cmake), so that the desktop entry names the real path.
set(CPACK_SET_DESTDIR ON)
set(CPACK_KELTO_BUILD_DIR "${PROJECT_BINARY_DIR}")
set(CPACK_KELTO_PROJECT "${PROJECT_NAME}")
set(CPACK_DEBIAN_FILE_NAME "${KELTO_DEB_FILE}")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${KELTO_DEB_ARCH}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_THREADS 1)
set(CPACK_KELTO_TARBALL_NAME "${KELTO_TARBALL_NAME}")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageStage.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageGenerators.cmake)
set(CPACK_OUTPUT_CONFIG_FILE ${PROJECT_BINARY_DIR}/package/CPackConfig.cmake)
set(CPACK_SOURCE_OUTPUT_CONFIG_FILE ${PROJECT_BINARY_DIR}/package/CPackSourceConfig.cmake)
include(CPack)

# What the package command and the package tests need to know, for the shell.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/package/package.env CONTENT "\
KELTO_PRODUCT_NAME='${KELTO_PRODUCT_NAME}'
KELTO_APP_NAME='${KELTO_APP_NAME}'
KELTO_VERSION='${PROJECT_VERSION}'
KELTO_DEB_FILE='${KELTO_DEB_FILE}'
KELTO_TARBALL_FILE='${KELTO_TARBALL_NAME}.tar.xz'
KELTO_TARBALL_NAME='${KELTO_TARBALL_NAME}'
KELTO_CPACK_CONFIG='${CPACK_OUTPUT_CONFIG_FILE}'
KELTO_RELEASE_TARGET='${kelto_release_target}'
KELTO_RELEASE_TARGETS='${kelto_release_targets} KeltoZaviApp_Standalone'
")
