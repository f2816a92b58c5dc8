# JUCE's modules compiled once into a static library; the system's library,
# the plug-in formats, the tests and the benchmarks all link it.
add_library(brumvelt_juce STATIC)

# bv_patch_juce_file(<module folder> <file under it> <patch under patches/> <destination folder>)
# applies the patch to a staging copy of the file and puts the result at the same path under the
# destination, copied only when it changed so that a reconfigure rebuilds nothing. Configuring
# stops when the patch no longer applies.
find_program(BV_PATCH_PROGRAM patch REQUIRED)
function(bv_patch_juce_file module_dir file patch destination)
    set(patch "${CMAKE_CURRENT_SOURCE_DIR}/patches/${patch}")
    get_filename_component(patch_name "${patch}" NAME_WE)
    set(staging "${CMAKE_CURRENT_BINARY_DIR}/juce_patched/staging/${patch_name}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch}" "${module_dir}/${file}")

    get_filename_component(folder "${file}" DIRECTORY)
    file(REMOVE_RECURSE "${staging}")
    file(MAKE_DIRECTORY "${staging}/${folder}" "${destination}/${folder}")
    file(COPY_FILE "${module_dir}/${file}" "${staging}/${file}")
    execute_process(
        COMMAND "${BV_PATCH_PROGRAM}" --batch --forward --silent -p1 -i "${patch}"
        WORKING_DIRECTORY "${staging}"
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${patch} does not apply to ${module_dir}/${file}")
    endif()
    file(COPY_FILE "${staging}/${file}" "${destination}/${file}" ONLY_IF_DIFFERENT)
endfunction()

# juce_core is compiled from a copy with one small patch: its string pool, which every
# Identifier made from text and every XML element and attribute read goes through, takes a plain
# mutex instead of a priority-inheriting CriticalSection. Under contention that one goes through
# the kernel on every lock and hands the lock on in turn, so host threads that restore and save
# states made the message thread wait seconds for its own XML reads. The copy lives in the build
# folder (copies keep their times and unchanged files are not copied again); only the module's
# unit is compiled from it.
get_target_property(BV_JUCE_CORE_MODULES juce::juce_core INTERFACE_JUCE_MODULE_PATH)
set(BV_JUCE_CORE_DIR "${BV_JUCE_CORE_MODULES}/juce_core")
set(BV_JUCE_CORE_PATCHED "${CMAKE_CURRENT_BINARY_DIR}/juce_patched/modules/juce_core")
file(COPY "${BV_JUCE_CORE_DIR}/" DESTINATION "${BV_JUCE_CORE_PATCHED}"
    PATTERN "juce_StringPool.cpp" EXCLUDE)
bv_patch_juce_file("${BV_JUCE_CORE_DIR}" text/juce_StringPool.cpp juce-core-string-pool-lock.patch "${BV_JUCE_CORE_PATCHED}")
get_target_property(bv_core_sources juce_core INTERFACE_SOURCES)
if(NOT bv_core_sources MATCHES "/juce_core/juce_core\\.cpp")
    message(FATAL_ERROR "juce_core's unit was not found among its sources: ${bv_core_sources}")
endif()
list(TRANSFORM bv_core_sources REPLACE ".*/juce_core/juce_core\\.cpp$" "${BV_JUCE_CORE_PATCHED}/juce_core.cpp")
set_property(TARGET juce_core PROPERTY INTERFACE_SOURCES ${bv_core_sources})

# juce_gui_basics likewise, with one patch to its X11 code: it dates a window system's event by
# the server's time moved onto the wall clock, and takes the difference from the least one seen
# instead of from the first event handled. The first may be handled long after it was made (an
# editor opening on a busy message thread), which dated every later click that much late, and a
# click in a browser's list then acted after the presses made after it.
get_target_property(BV_JUCE_GUI_MODULES juce::juce_gui_basics INTERFACE_JUCE_MODULE_PATH)
set(BV_JUCE_GUI_DIR "${BV_JUCE_GUI_MODULES}/juce_gui_basics")
set(BV_JUCE_GUI_PATCHED "${CMAKE_CURRENT_BINARY_DIR}/juce_patched/modules/juce_gui_basics")
file(COPY "${BV_JUCE_GUI_DIR}/" DESTINATION "${BV_JUCE_GUI_PATCHED}"
    PATTERN "juce_linux_XWindowSystem.cpp" EXCLUDE)
bv_patch_juce_file("${BV_JUCE_GUI_DIR}" native/x11/juce_linux_XWindowSystem.cpp juce-x11-event-time.patch "${BV_JUCE_GUI_PATCHED}")
get_target_property(bv_gui_sources juce_gui_basics INTERFACE_SOURCES)
if(NOT bv_gui_sources MATCHES "/juce_gui_basics/juce_gui_basics\\.cpp")
    message(FATAL_ERROR "juce_gui_basics's unit was not found among its sources: ${bv_gui_sources}")
endif()
list(TRANSFORM bv_gui_sources REPLACE ".*/juce_gui_basics/juce_gui_basics\\.cpp$" "${BV_JUCE_GUI_PATCHED}/juce_gui_basics.cpp")
set_property(TARGET juce_gui_basics PROPERTY INTERFACE_SOURCES ${bv_gui_sources})

target_link_libraries(brumvelt_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_audio_devices
        juce::juce_cryptography
        juce::juce_dsp
        juce::juce_gui_extra
    PUBLIC
        # JUCE's Debug flags (-g -O0) are CMake's Debug defaults, but JUCE adds them after every
        # target's own options, where they would undo the flags a Debug build chooses
        # (CMAKE_CXX_FLAGS_DEBUG, BRUMVELT_ENGINE_DEBUG_FLAGS): Debug builds take CMake's.
        $<$<NOT:$<CONFIG:Debug>>:juce::juce_recommended_config_flags>
        PkgConfig::BV_CODECS
        PNG::PNG
        JPEG::JPEG
        ZLIB::ZLIB)

target_compile_definitions(brumvelt_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_MODAL_LOOPS_PERMITTED=0
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    INTERFACE
        $<TARGET_PROPERTY:brumvelt_juce,COMPILE_DEFINITIONS>)

target_include_directories(brumvelt_juce
    INTERFACE
        $<TARGET_PROPERTY:brumvelt_juce,INCLUDE_DIRECTORIES>)

# The system libraries the modules need must reach the final links.
find_package(Threads REQUIRED)
pkg_check_modules(BV_JUCE_SYSTEM REQUIRED IMPORTED_TARGET freetype2 alsa)
# GMP does the package signatures' modular powers, Nettle their SHA-256.
pkg_check_modules(BV_GMP REQUIRED IMPORTED_TARGET gmp)
pkg_check_modules(BV_NETTLE REQUIRED IMPORTED_TARGET nettle)
target_link_libraries(brumvelt_juce PUBLIC PkgConfig::BV_GMP PkgConfig::BV_NETTLE)
target_link_libraries(brumvelt_juce PUBLIC PkgConfig::BV_JUCE_SYSTEM Threads::Threads ${CMAKE_DL_LIBS} rt)

# The sanitizer build (a Debug build) optimises JUCE's GUI modules and what they stand on: its
# windowed tests spend their time making, laying out and painting editors, which that code
# unoptimised under AddressSanitizer makes slow. The audio modules, which those tests barely
# run, stay as they are, as they take the longest to compile optimised.
set(BRUMVELT_JUCE_DEBUG_FLAGS "" CACHE STRING "Extra compile flags for JUCE's GUI modules (and core, events, data structures) in Debug builds")
separate_arguments(bv_juce_debug_flags UNIX_COMMAND "${BRUMVELT_JUCE_DEBUG_FLAGS}")
if(bv_juce_debug_flags)
    set(bv_juce_gui_units "${BV_JUCE_CORE_PATCHED}/juce_core.cpp")
    foreach(module IN ITEMS juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra)
        list(APPEND bv_juce_gui_units "${BV_JUCE_CORE_MODULES}/${module}/${module}.cpp")
    endforeach()
    set_source_files_properties(${bv_juce_gui_units} TARGET_DIRECTORY brumvelt_juce
        PROPERTIES COMPILE_OPTIONS "$<$<CONFIG:Debug>:${bv_juce_debug_flags}>")
endif()

set_target_properties(brumvelt_juce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
