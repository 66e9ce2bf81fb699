# What the standard LV2 command-line tools make of the built bundle:
#   -DBUNDLE=... -DURI=... -DNAME=... -DPRESETS=<names separated by "|"> -DWORK_DIR=<scratch>
# serdi parses every Turtle file, lv2_validate checks them against the LV2 vocabularies installed,
# and lv2info, given only the bundle's directory, finds the plug-in with its name and presets.
file(GLOB turtle_files "${BUNDLE}/*.ttl")
list(LENGTH turtle_files count)
if(count LESS 3)
    message(FATAL_ERROR "expected the manifest (with the presets), dsp and ui files in ${BUNDLE}, found: ${turtle_files}")
endif()

foreach(ttl IN LISTS turtle_files)
    execute_process(COMMAND serdi -i turtle -o ntriples "${ttl}"
        RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
    if(NOT result EQUAL 0 OR errors)
        message(FATAL_ERROR "serdi rejects ${ttl}: ${errors}")
    endif()
endforeach()
message(STATUS "serdi: ${count} files parse")

# lv2_validate splits its arguments at spaces, as the bundle's name has one: it reads the files
# through a link without one.
set(link "${WORK_DIR}/bundle-link.lv2")
file(REMOVE "${link}")
file(CREATE_LINK "${BUNDLE}" "${link}" SYMBOLIC)
set(linked_files)
foreach(ttl IN LISTS turtle_files)
    get_filename_component(name "${ttl}" NAME)
    list(APPEND linked_files "${link}/${name}")
endforeach()
execute_process(COMMAND lv2_validate ${linked_files}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
set(report "${output}${errors}")
if(NOT result EQUAL 0 OR NOT report MATCHES "Found 0 errors" OR report MATCHES "Skipping file ${link}"
   OR report MATCHES "warning")
    message(FATAL_ERROR "lv2_validate: ${report}")
endif()
message(STATUS "lv2_validate: ${report}")

get_filename_component(lv2_dir "${BUNDLE}" DIRECTORY)
set(ENV{LV2_PATH} "${lv2_dir}:/usr/lib/lv2")
execute_process(COMMAND lv2info "${URI}"
    RESULT_VARIABLE result OUTPUT_VARIABLE info ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "lv2info does not find ${URI}: ${errors}")
endif()
message(STATUS "lv2info:\n${info}")

string(REPLACE " " "%20" bundle_url "file://${BUNDLE}/")
set(expected
    "^${URI}\n"
    "Bundle:[ \t]+${bundle_url}\n"
    "Name:[ \t]+${NAME}\n"
    "Class:[ \t]+Plugin\n"
    "Author:[ \t]+KELTO Audio\n"
    "UIs:[^\n]*\n[ \t]+${URI}:UI\n[ \t]+Class:[ \t]+http://lv2plug.in/ns/extensions/ui#X11UI")
foreach(pattern IN LISTS expected)
    if(NOT info MATCHES "${pattern}")
        message(FATAL_ERROR "lv2info's description lacks /${pattern}/")
    endif()
endforeach()

# lv2info lists the presets by label, one a line, in no particular order.
string(REGEX MATCH "Presets:[ \t]*\n([ \t]+[^\n]+\n)+" listed "${info}")
string(REGEX REPLACE "^Presets:[ \t]*\n" "" listed "${listed}")
string(REGEX REPLACE "[ \t]*\n[ \t]*" ";" listed "${listed}")
string(STRIP "${listed}" listed)
list(REMOVE_ITEM listed "")
list(SORT listed)
string(REPLACE "|" ";" preset_names "${PRESETS}")
list(SORT preset_names)
if(NOT listed STREQUAL preset_names)
    message(FATAL_ERROR "lv2info lists the presets [${listed}], expected [${preset_names}]")
endif()
