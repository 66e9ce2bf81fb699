# JUCE 8.0.6: a source tree given by the user (scripts/fetch-deps.sh prepares one from
# Debian's source package), otherwise the upstream release tag. Either way the fixes in
# cmake/patches must be on it: the script and the fetch here apply them, and a tree of the
# user's own that lacks one is refused.
set(KELTO_JUCE_DIR "" CACHE PATH "A JUCE 8.0.6 source tree; empty fetches the upstream release")
option(KELTO_ALLOW_UNPATCHED_JUCE
    "Only warn about a JUCE tree that lacks a fix, to show what the fix guards against; never for a build to use"
    OFF)

file(GLOB KELTO_JUCE_PATCHES "${CMAKE_CURRENT_LIST_DIR}/patches/juce-*.patch")
list(SORT KELTO_JUCE_PATCHES)

# A fix is on the tree when it would revert cleanly. Every missing one is named, with the command
# that applies it.
function(kelto_check_juce_patches tree)
    find_program(KELTO_PATCH patch REQUIRED)
    set(missing "")
    foreach(fix IN LISTS KELTO_JUCE_PATCHES)
        execute_process(
            COMMAND ${KELTO_PATCH} -d ${tree} -p1 -R --dry-run -s -f -i ${fix}
            RESULT_VARIABLE reverts OUTPUT_QUIET ERROR_QUIET)
        if(NOT reverts EQUAL 0)
            get_filename_component(name "${fix}" NAME)
            string(APPEND missing "  ${name}: apply it with\n    patch -d \"${tree}\" -p1 < \"${fix}\"\n")
        endif()
    endforeach()
    if(missing)
        set(severity FATAL_ERROR)
        if(KELTO_ALLOW_UNPATCHED_JUCE)
            set(severity WARNING)
        endif()
        message(${severity} "The JUCE tree ${tree} lacks our fixes to the framework:\n${missing}"
            "or let scripts/fetch-deps.sh prepare a patched tree. A tree that carries an older "
            "version of a fix needs a fresh copy of JUCE first.")
    endif()
endfunction()

if(KELTO_JUCE_DIR)
    if(NOT EXISTS "${KELTO_JUCE_DIR}/CMakeLists.txt")
        message(FATAL_ERROR "KELTO_JUCE_DIR=${KELTO_JUCE_DIR} holds no JUCE source tree")
    endif()
    kelto_check_juce_patches("${KELTO_JUCE_DIR}")
    # The framework's helper tool is configured once, for one source tree: a build tree configured
    # before with another JUCE (the fetch names a new one for each set of fixes) starts the
    # framework's part afresh.
    set(tools_cache "${CMAKE_BINARY_DIR}/juce/tools/CMakeCache.txt")
    if(EXISTS "${tools_cache}")
        file(STRINGS "${tools_cache}" tools_source REGEX "^CMAKE_HOME_DIRECTORY:INTERNAL=")
        string(REPLACE "CMAKE_HOME_DIRECTORY:INTERNAL=" "" tools_source "${tools_source}")
        get_filename_component(tools_juce "${tools_source}" ABSOLUTE)
        get_filename_component(wanted_juce "${KELTO_JUCE_DIR}" ABSOLUTE)
        if(NOT tools_juce STREQUAL wanted_juce)
            message(STATUS "JUCE moved from ${tools_juce}: configuring the framework's part afresh")
            file(REMOVE_RECURSE "${CMAKE_BINARY_DIR}/juce")
        endif()
    endif()
    add_subdirectory("${KELTO_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
else()
    include(FetchContent)
    set(KELTO_JUCE_PATCH_COMMAND)
    foreach(fix IN LISTS KELTO_JUCE_PATCHES)
        if(KELTO_JUCE_PATCH_COMMAND)
            list(APPEND KELTO_JUCE_PATCH_COMMAND COMMAND)
        endif()
        list(APPEND KELTO_JUCE_PATCH_COMMAND patch -p1 -s -f -i ${fix})
    endforeach()
    FetchContent_Declare(juce
        GIT_REPOSITORY https://github.com/juce-framework/JUCE.git
        GIT_TAG 8.0.6
        GIT_SHALLOW TRUE
        PATCH_COMMAND ${KELTO_JUCE_PATCH_COMMAND})
    FetchContent_MakeAvailable(juce)
    kelto_check_juce_patches("${juce_SOURCE_DIR}")
endif()
