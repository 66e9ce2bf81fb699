# The desktops the editor-scale tests run on, each on an X server of its own set up by
# ScaledDesktop.sh: its options, the scale an editor opens at there when the host gives none, and
# any variable the user set. GNOME and KDE at 2x publish all three settings; other desktops only
# the X resource, or nothing.
set(KELTO_DESKTOPS gnome_2x xft_dpi_192 xsettings_2x xft_dpi_96 no_settings variable_over_xft_dpi)
set(KELTO_DESKTOP_gnome_2x_OPTIONS --window-scale 2 --xsettings-dpi 196608 --xft-dpi 192)
set(KELTO_DESKTOP_gnome_2x_SCALE 2)
set(KELTO_DESKTOP_xft_dpi_192_OPTIONS --xft-dpi 192)
set(KELTO_DESKTOP_xft_dpi_192_SCALE 2)
set(KELTO_DESKTOP_xsettings_2x_OPTIONS --window-scale 2)
set(KELTO_DESKTOP_xsettings_2x_SCALE 2)
set(KELTO_DESKTOP_xft_dpi_96_OPTIONS --xft-dpi 96)
set(KELTO_DESKTOP_xft_dpi_96_SCALE 1)
set(KELTO_DESKTOP_no_settings_OPTIONS)
set(KELTO_DESKTOP_no_settings_SCALE 1)
set(KELTO_DESKTOP_variable_over_xft_dpi_OPTIONS --xft-dpi 192)
set(KELTO_DESKTOP_variable_over_xft_dpi_SCALE 1.5)
set(KELTO_DESKTOP_variable_over_xft_dpi_ENV KELTO_ZAVI_SCALE=1.5)
# Not in the list above: as gnome_2x, with the work area a window manager publishes.
set(KELTO_DESKTOP_gnome_2x_work_area_OPTIONS ${KELTO_DESKTOP_gnome_2x_OPTIONS} --work-area)
set(KELTO_DESKTOP_gnome_2x_work_area_SCALE 2)

# For the tests outside C++: the editor's size at scale 1, and the hostile values of the scale
# variable, from the tests' own headers.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/EditorSize.h size_line REGEX "editorWidth = [0-9]+, editorHeight = [0-9]+")
string(REGEX REPLACE ".*editorWidth = ([0-9]+), editorHeight = ([0-9]+).*" "\\1;\\2" size_line "${size_line}")
list(GET size_line 0 KELTO_EDITOR_WIDTH)
list(GET size_line 1 KELTO_EDITOR_HEIGHT)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/ScaledDesktop.h hostile_line REGEX "hostileScales\\[\\] = ")
string(REGEX MATCHALL "\"[^\"]*\"" KELTO_HOSTILE_SCALES "${hostile_line}")
string(REPLACE "\"" "" KELTO_HOSTILE_SCALES "${KELTO_HOSTILE_SCALES}")

find_program(KELTO_XVFB Xvfb)
find_program(KELTO_XRDB xrdb)
find_program(KELTO_XSETTINGSD xsettingsd)
find_program(KELTO_XPROP xprop)
if(KELTO_XVFB AND KELTO_XRDB AND KELTO_XSETTINGSD AND KELTO_XPROP)
    set(KELTO_CAN_SCALE_DESKTOPS TRUE)
else()
    set(KELTO_CAN_SCALE_DESKTOPS FALSE)
    message(STATUS "Xvfb, xrdb, xsettingsd or xprop missing (scripts/fetch-deps.sh installs them): no editor-scale tests")
endif()

# kelto_add_desktop_test(<name> <label> <desktop> <command>...): the command on that desktop.
function(kelto_add_desktop_test name label desktop)
    if(NOT KELTO_CAN_SCALE_DESKTOPS)
        return()
    endif()
    add_test(NAME ${name}
        COMMAND bash ${PROJECT_SOURCE_DIR}/tests/support/ScaledDesktop.sh ${KELTO_DESKTOP_${desktop}_OPTIONS} -- ${ARGN})
    set_tests_properties(${name} PROPERTIES
        LABELS ${label}
        TIMEOUT 120
        ENVIRONMENT "KELTO_TEST_DESKTOP=${desktop};KELTO_TEST_DESKTOP_SCALE=${KELTO_DESKTOP_${desktop}_SCALE};${KELTO_DESKTOP_${desktop}_ENV}")
endfunction()

# kelto_add_desktop_tests(<prefix> <label> <command>...): <prefix>_<desktop> on every desktop.
function(kelto_add_desktop_tests prefix label)
    foreach(desktop IN LISTS KELTO_DESKTOPS)
        kelto_add_desktop_test(${prefix}_${desktop} ${label} ${desktop} ${ARGN})
    endforeach()
endfunction()
