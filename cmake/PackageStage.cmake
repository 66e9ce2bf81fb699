# Run by CPack on the staged files before it archives them (CPACK_PRE_BUILD_SCRIPTS): strips the
# programs, and gives every file the same permissions and time on every build, so that two builds
# of one commit give the same package. The install rules cannot strip: they copy whole bundles.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set (scripts/package.sh sets it)")
endif()
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
file(GLOB_RECURSE files LIST_DIRECTORIES false "${stage}/*")
foreach(file IN LISTS files)
    if(IS_SYMLINK "${file}")
        continue()
    endif()
    file(READ "${file}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
        execute_process(COMMAND strip --strip-unneeded --remove-section=.comment "${file}"
            RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "strip failed on ${file}")
        endif()
    endif()
endforeach()
execute_process(COMMAND chmod -R u+rwX,go+rX,go-w "${stage}")
execute_process(COMMAND find "${stage}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
    RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "could not set the files' times")
endif()
