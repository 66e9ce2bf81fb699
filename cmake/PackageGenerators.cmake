# Read by CPack for each generator (CPACK_PROJECT_CONFIG_FILE): which install components each
# package holds, below which prefix. One package each, so the components are listed as projects.
function(kelto_package_components)
    set(projects)
    foreach(component IN LISTS ARGN)
        list(APPEND projects "${CPACK_KELTO_BUILD_DIR}" "${CPACK_KELTO_PROJECT}" ${component} /)
    endforeach()
    set(CPACK_INSTALL_CMAKE_PROJECTS "${projects}" PARENT_SCOPE)
endfunction()

if(CPACK_GENERATOR STREQUAL "DEB")
    kelto_package_components(plugins app doc deb)
    set(CPACK_INSTALL_PREFIX /usr)
elseif(CPACK_GENERATOR STREQUAL "TXZ")
    # One folder named after the release, with bin/, lib/, share/ and the install script at its top.
    kelto_package_components(plugins app doc tarball)
    set(CPACK_INSTALL_PREFIX /)
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_KELTO_TARBALL_NAME}")
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
