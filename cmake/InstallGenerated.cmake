# Run at install time (by the install rules of cmake/Package.cmake) to write documents whose date
# is the release's: KELTO_GENERATE is `docs` (copyright, changelog, the static libraries' copyright
# files) or `app` (the AppStream entry and the manual page). Dates come from SOURCE_DATE_EPOCH when it is set.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
string(TIMESTAMP KELTO_YEAR "%Y" UTC)
string(TIMESTAMP KELTO_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP KELTO_RELEASE_TIME "%a, %d %b %Y %H:%M:%S +0000" UTC)

function(kelto_installed file)
    message(STATUS "Installing: ${file}")
    set(CMAKE_INSTALL_MANIFEST_FILES ${CMAKE_INSTALL_MANIFEST_FILES} "${file}" PARENT_SCOPE)
endfunction()

# Debian keeps changelogs and manual pages compressed, without a name or time in the gzip header.
function(kelto_install_gzipped template file)
    configure_file("${template}" "${file}" @ONLY)
    execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip failed on ${file}")
    endif()
    kelto_installed("${file}.gz")
    set(CMAKE_INSTALL_MANIFEST_FILES ${CMAKE_INSTALL_MANIFEST_FILES} PARENT_SCOPE)
endfunction()

if(KELTO_GENERATE STREQUAL "docs")
    set(doc "${root}/share/doc/${KELTO_APP_NAME}")
    # The AGPL's text as a licence paragraph: each line indented, an empty one as " .".
    file(STRINGS "${KELTO_SOURCE_DIR}/LICENSE" lines)
    set(KELTO_AGPL_TEXT)
    foreach(line IN LISTS lines)
        if(line STREQUAL "")
            set(line ".")
        endif()
        string(APPEND KELTO_AGPL_TEXT " ${line}\n")
    endforeach()
    string(REGEX REPLACE "\n$" "" KELTO_AGPL_TEXT "${KELTO_AGPL_TEXT}")
    configure_file("${KELTO_SOURCE_DIR}/packaging/copyright.in" "${doc}/copyright" @ONLY)
    kelto_installed("${doc}/copyright")

    kelto_install_gzipped("${KELTO_SOURCE_DIR}/packaging/changelog.in" "${doc}/changelog")

    foreach(entry IN LISTS KELTO_THIRD_PARTY_COPYRIGHTS)
        string(REGEX REPLACE "=.*" "" name "${entry}")
        string(REGEX REPLACE "^[^=]*=" "" source "${entry}")
        configure_file("${source}" "${doc}/third-party/${name}" COPYONLY)
        kelto_installed("${doc}/third-party/${name}")
    endforeach()
elseif(KELTO_GENERATE STREQUAL "app")
    set(file "${root}/share/metainfo/${KELTO_BUNDLE_ID}.metainfo.xml")
    configure_file("${KELTO_SOURCE_DIR}/packaging/metainfo.xml.in" "${file}" @ONLY)
    kelto_installed("${file}")

    string(TOUPPER "${KELTO_APP_NAME}" KELTO_APP_NAME_UPPER)
    kelto_install_gzipped("${KELTO_SOURCE_DIR}/packaging/man.1.in" "${root}/share/man/man1/${KELTO_APP_NAME}.1")
endif()
