# The application for Windows: its program checked as a file, and run under Wine on a display at
# 200 % with no sound card, through a driver of the test's own (AppWindowPicture.cpp) that starts
# it, reads its device listing, saves a picture of its window and closes it as a user does.
if(NOT TARGET KeltoZaviApp_Standalone)
    return()
endif()

# The program imports only DLLs that Windows 10 has, and exports nothing.
add_test(NAME windows_app_module COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/CheckModule.sh "${KELTO_APP_PROGRAM}")
set_tests_properties(windows_app_module PROPERTIES LABELS windows)

add_executable(kelto_windows_app_window AppWindowPicture.cpp)
target_include_directories(kelto_windows_app_window PRIVATE ${PROJECT_SOURCE_DIR})
target_include_directories(kelto_windows_app_window SYSTEM PRIVATE "${KELTO_IMAGE_INCLUDE_DIR}")
target_link_libraries(kelto_windows_app_window PRIVATE "${KELTO_LIBPNG_ARCHIVE}" "${KELTO_ZLIB_ARCHIVE}" user32 gdi32)
target_link_options(kelto_windows_app_window PRIVATE -static)
target_compile_options(kelto_windows_app_window PRIVATE -Wall -Wextra)
target_compile_definitions(kelto_windows_app_window PRIVATE KELTO_PRODUCT_NAME="${KELTO_PRODUCT_NAME}")
add_dependencies(kelto_windows_app_window KeltoZaviApp_Standalone)

# At the display's scale, and at the scale the variable asks for over it. The settings file is
# named as the application names it, in the user's roaming application data.
set(kelto_app_settings "${KELTO_COMPANY_NAME}\\${KELTO_PRODUCT_NAME}.settings")
foreach(case "192|" "192_scale_variable|KELTO_ZAVI_SCALE=1.5")
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 name)
    list(GET fields 1 environment)
    string(REGEX MATCH "^[0-9]+" dpi "${name}")
    string(REPLACE "_" "-" picture "${name}")
    kelto_wine_scaled_test(windows_app_${name} ${dpi} kelto_windows_app_window "${KELTO_APP_PROGRAM}"
        "${PROJECT_BINARY_DIR}/tests/artefacts/app-windows-${picture}.png" "${kelto_app_settings}" ${environment})
    set_tests_properties(windows_app_${name} PROPERTIES TIMEOUT 240)
endforeach()
