# The Windows release (scripts/package.sh makes it from this tree): a zip of the VST3 bundle, the
# CLAP, the application, the licences and a read-me, and an installer made with NSIS that puts the
# plug-ins into the system's common VST3 and CLAP folders, the application into the program folder
# with a Start menu entry, and registers its uninstaller.

# What ships, from the one list of shipped formats, the application, and the helper that writes the
# VST3's moduleinfo.json: one target builds exactly those.
get_property(kelto_shipped_targets GLOBAL PROPERTY KELTO_SHIPPED_TARGETS)
add_custom_target(kelto_release)
add_dependencies(kelto_release ${kelto_shipped_targets} KeltoZaviApp_Standalone juce_vst3_helper)

# The application's program, which the framework names after the product.
get_target_property(kelto_app_product KeltoZaviApp JUCE_PRODUCT_NAME)
set(KELTO_WINDOWS_APP_FILE "${kelto_app_product}${CMAKE_EXECUTABLE_SUFFIX}")

set(kelto_package_dir "${PROJECT_BINARY_DIR}/package")
set(KELTO_WINDOWS_PACKAGE_NAME "${KELTO_APP_NAME}-${PROJECT_VERSION}-windows-x64")

# Where each shipped plug-in lands: the common folder its format's hosts search ("VST3", "CLAP").
set(KELTO_WINDOWS_PLUGINS)
set(KELTO_WINDOWS_FOLDERS)
get_property(kelto_plugins GLOBAL PROPERTY KELTO_SHIPPED_PLUGINS)
foreach(plugin IN LISTS kelto_plugins)
    string(REPLACE "|" ";" fields "${plugin}")
    list(GET fields 0 folder)
    list(GET fields 1 bundle)
    string(TOUPPER "${folder}" format)
    # Each format's file is named after the product (the list holds its path as a generator
    # expression).
    set(name "${KELTO_PRODUCT_NAME}.${folder}")
    list(APPEND KELTO_WINDOWS_PLUGINS "${format}|${name}|${bundle}")
    list(APPEND KELTO_WINDOWS_FOLDERS "${format}")
endforeach()
list(JOIN KELTO_WINDOWS_FOLDERS " and " KELTO_WINDOWS_FORMAT_NAMES)

# The licences: the whole is under the AGPLv3 (the framework's licence); the copyright files of
# the libraries linked in statically, from the cross-build system that built them.
set(kelto_licences "${kelto_package_dir}/licences")
file(REMOVE_RECURSE "${kelto_licences}")
file(MAKE_DIRECTORY "${kelto_licences}/third-party")
configure_file("${PROJECT_SOURCE_DIR}/LICENSE" "${kelto_licences}/LICENSE.txt" COPYONLY)
set(kelto_third_party
    "zlib=/usr/share/doc/libz-mingw-w64-dev/copyright"
    "libstdc++ and libgcc=/usr/share/doc/gcc-mingw-w64-base/copyright"
    "winpthreads=/usr/share/doc/mingw-w64-common/copyright"
    "libpng=/opt/src/libpng1.6-*/LICENSE"
    "libjpeg-turbo=/opt/src/libjpeg-turbo-*/LICENSE.md")
set(KELTO_WINDOWS_THIRD_PARTY)
foreach(entry IN LISTS kelto_third_party)
    string(REGEX REPLACE "=.*" "" name "${entry}")
    string(REGEX REPLACE "^[^=]*=" "" pattern "${entry}")
    # The sources are unpacked as Debian's (name-version) or as the upstream tarball (name-upstream).
    file(GLOB file "${pattern}")
    if(NOT file)
        message(FATAL_ERROR "No licence text for ${name} at ${pattern}: see scripts/mingw-chroot.sh")
    endif()
    list(SORT file)
    list(GET file 0 file)
    string(REGEX REPLACE "[^A-Za-z0-9+-]+" "-" stem "${name}")
    configure_file("${file}" "${kelto_licences}/third-party/${stem}.txt" COPYONLY)
    string(APPEND KELTO_WINDOWS_THIRD_PARTY "  third-party\\${stem}.txt  ${name}\r\n")
endforeach()

# The read-me, with Windows line ends, and the installer's script.
set(KELTO_WINDOWS_PLUGIN_LINES)
foreach(plugin IN LISTS KELTO_WINDOWS_PLUGINS)
    string(REPLACE "|" ";" fields "${plugin}")
    list(GET fields 0 format)
    list(GET fields 1 name)
    string(APPEND KELTO_WINDOWS_PLUGIN_LINES "  ${format}\\${name}  ->  C:\\Program Files\\Common Files\\${format}\\${name}\r\n")
endforeach()
file(READ "${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in" kelto_readme)
string(CONFIGURE "${kelto_readme}" kelto_readme @ONLY)
string(REPLACE "\r\n" "\n" kelto_readme "${kelto_readme}")
string(REPLACE "\n" "\r\n" kelto_readme "${kelto_readme}")
file(WRITE "${kelto_package_dir}/README.txt" "${kelto_readme}")
# The installer's steps for each plug-in: a VST3 is a bundle folder, a CLAP a file. The common folders
# are removed on uninstall only when nothing else is left in them.
set(KELTO_NSIS_INSTALL_PLUGINS)
set(KELTO_NSIS_REMOVE_PLUGINS)
foreach(plugin IN LISTS KELTO_WINDOWS_PLUGINS)
    string(REPLACE "|" ";" fields "${plugin}")
    list(GET fields 0 format)
    list(GET fields 1 name)
    string(APPEND KELTO_NSIS_INSTALL_PLUGINS "    SetOutPath \"$COMMONFILES64\\${format}\"\n")
    if(format STREQUAL "VST3")
        string(APPEND KELTO_NSIS_INSTALL_PLUGINS "    File /r \"\${STAGE}/${format}/${name}\"\n")
        string(APPEND KELTO_NSIS_REMOVE_PLUGINS "    RMDir /r \"$COMMONFILES64\\${format}\\${name}\"\n")
    else()
        string(APPEND KELTO_NSIS_INSTALL_PLUGINS "    File \"\${STAGE}/${format}/${name}\"\n")
        string(APPEND KELTO_NSIS_REMOVE_PLUGINS "    Delete \"$COMMONFILES64\\${format}\\${name}\"\n")
    endif()
    string(APPEND KELTO_NSIS_REMOVE_PLUGINS "    RMDir \"$COMMONFILES64\\${format}\"\n")
endforeach()
configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi.in" "${kelto_package_dir}/installer.nsi" @ONLY)

# What the package command and the installer test need to know, for the shell.
set(kelto_plugin_list)
foreach(plugin IN LISTS KELTO_WINDOWS_PLUGINS)
    string(APPEND kelto_plugin_list "${plugin}\n")
endforeach()
file(GENERATE OUTPUT "${kelto_package_dir}/package.env" CONTENT "\
KELTO_PRODUCT_NAME='${KELTO_PRODUCT_NAME}'
KELTO_COMPANY_NAME='${KELTO_COMPANY_NAME}'
KELTO_VERSION='${PROJECT_VERSION}'
KELTO_WINDOWS_PACKAGE_NAME='${KELTO_WINDOWS_PACKAGE_NAME}'
KELTO_WINDOWS_ZIP_FILE='${KELTO_WINDOWS_PACKAGE_NAME}.zip'
KELTO_WINDOWS_SETUP_FILE='${KELTO_WINDOWS_PACKAGE_NAME}-setup.exe'
KELTO_WINDOWS_PLUGINS='${kelto_plugin_list}'
KELTO_WINDOWS_APP_FILE='${KELTO_WINDOWS_APP_FILE}'
KELTO_WINDOWS_APP_PROGRAM='${KELTO_APP_PROGRAM}'
KELTO_RELEASE_TARGET=kelto_release
")
