# Build settings that let the shipped programs run on Linux systems other than the one that built
# them, and let two builds of one commit in two folders give the same bytes. The normal build
# takes them too, so that the tests test what ships; the sanitizer trees keep the shared C++
# runtime, which their own runtimes expect.

# Paths compiled into the binaries (__FILE__) name the trees by fixed names, wherever the checkout
# and the framework are. ccache leaves these options out of its hash, so objects are still shared
# across checkouts.
set(KELTO_JUCE_SOURCE_DIR "${KELTO_JUCE_DIR}")
if(NOT KELTO_JUCE_SOURCE_DIR)
    set(KELTO_JUCE_SOURCE_DIR "${juce_SOURCE_DIR}")
endif()
add_compile_options(
    "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build"
    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=kelto-zavi"
    "-ffile-prefix-map=${KELTO_JUCE_SOURCE_DIR}=juce")

# The newest glibc symbol version the programs may need: Ubuntu 22.04 LTS, Debian 12 and 13 and the
# current rolling distributions have it. The package tests check the binaries against it.
set(KELTO_GLIBC_FLOOR 2.35 CACHE INTERNAL "")

set(KELTO_PORTABLE_RUNTIME ON)
if(KELTO_SANITIZERS OR KELTO_FUZZ)
    set(KELTO_PORTABLE_RUNTIME OFF)
endif()

# Debian's JUCE links the system's libpng, libjpeg and zlib (its tree has no copies of them); the
# programs take their static archives instead, so that no particular version of them has to be
# installed where they run. FreeType and Fontconfig stay shared: every desktop has them.
if(KELTO_PORTABLE_RUNTIME AND TARGET pkgconfig_JUCE_IMG_LINUX_DEPS)
    find_library(KELTO_LIBPNG_ARCHIVE NAMES libpng16.a libpng.a)
    find_library(KELTO_LIBJPEG_ARCHIVE NAMES libjpeg.a)
    find_library(KELTO_ZLIB_ARCHIVE NAMES libz.a)
    if(NOT KELTO_LIBPNG_ARCHIVE OR NOT KELTO_LIBJPEG_ARCHIVE OR NOT KELTO_ZLIB_ARCHIVE)
        message(FATAL_ERROR "The static archives of libpng, libjpeg and zlib are needed "
            "(Debian packages libpng-dev, libjpeg-dev, zlib1g-dev)")
    endif()
    # libpng calls zlib and libm, so those come after it.
    set_target_properties(pkgconfig_JUCE_IMG_LINUX_DEPS PROPERTIES
        INTERFACE_LINK_LIBRARIES "${KELTO_LIBPNG_ARCHIVE};${KELTO_LIBJPEG_ARCHIVE};${KELTO_ZLIB_ARCHIVE};m")
    get_target_property(kelto_core_libs juce_core INTERFACE_LINK_LIBRARIES)
    list(TRANSFORM kelto_core_libs REPLACE "^z$" "${KELTO_ZLIB_ARCHIVE}")
    set_target_properties(juce_core PROPERTIES INTERFACE_LINK_LIBRARIES "${kelto_core_libs}")
endif()

# kelto_portable_link(<target> [EXPORTS symbol...]): links the C++ runtime (libstdc++, libgcc)
# into the program, so that it needs neither a recent one on the system nor the one a host loaded.
# With EXPORTS (a plug-in module), the dynamic symbol table holds those entry points alone: the
# host can bind to nothing else of ours, and our copies of the runtime and the framework never
# bind to the host's.
function(kelto_portable_link target)
    cmake_parse_arguments(arg "" "" "EXPORTS" ${ARGN})
    if(NOT KELTO_PORTABLE_RUNTIME)
        return()
    endif()
    if(WIN32)
        # Windows: libstdc++, libgcc and winpthread all inside, so that the module needs no
        # MinGW DLL; with EXPORTS, a module definition file names the only exported functions.
        target_link_options(${target} PRIVATE -static "LINKER:--exclude-all-symbols")
        if(arg_EXPORTS)
            set(def "${CMAKE_CURRENT_BINARY_DIR}/${target}.def")
            list(JOIN arg_EXPORTS "\n    " symbols)
            file(CONFIGURE OUTPUT "${def}" CONTENT "EXPORTS\n    ${symbols}\n")
            target_sources(${target} PRIVATE "${def}")
        endif()
        return()
    endif()
    # Archives' symbols stay out of the dynamic symbol table: a shared library that the program
    # loads (FreeType needs libpng and zlib) keeps binding to its own.
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc "LINKER:--exclude-libs,ALL"
        # Relocations resolved at load time and then read-only, as Debian builds its programs.
        "LINKER:-z,relro,-z,now")
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/compat/Arc4random.c")
    if(arg_EXPORTS)
        set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}.exports")
        list(JOIN arg_EXPORTS ";\n        " symbols)
        file(CONFIGURE OUTPUT "${script}"
            CONTENT "{\n    global:\n        ${symbols};\n    local:\n        *;\n};\n")
        target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}")
        if(KELTO_LIBPNG_ARCHIVE)
            target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/compat/ModuleStderr.c")
        endif()
    endif()
endfunction()

# kelto_date_compilation_time(<dir>...): JUCE compiles the build's date and time into
# juce_core_CompilationTime.cpp (__DATE__, __TIME__), which the compiler takes from
# SOURCE_DATE_EPOCH (scripts/common.sh sets it to the last commit's date). Make rebuilds a file
# only when its command changes, so in the targets of these folders that file's command names the
# date: a new commit recompiles that file alone, and two builds of one commit agree.
function(kelto_date_compilation_time)
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set_property(SOURCE "${KELTO_JUCE_SOURCE_DIR}/modules/juce_core/juce_core_CompilationTime.cpp"
            DIRECTORY ${ARGN}
            APPEND PROPERTY COMPILE_DEFINITIONS "KELTO_SOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH}")
    endif()
endfunction()
