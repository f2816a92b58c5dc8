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

# bv_patch_juce_module(<module> <file under it> <patch under patches/>) compiles the module's unit
# from a copy in the build folder with the one file patched (copies keep their times and
# unchanged files are not copied again).
function(bv_patch_juce_module module file patch)
    get_target_property(modules juce::${module} INTERFACE_JUCE_MODULE_PATH)
    set(dir "${modules}/${module}")
    set(patched "${CMAKE_CURRENT_BINARY_DIR}/juce_patched/modules/${module}")
    get_filename_component(name "${file}" NAME)
    file(COPY "${dir}/" DESTINATION "${patched}" PATTERN "${name}" EXCLUDE)
    bv_patch_juce_file("${dir}" "${file}" "${patch}" "${patched}")
    get_target_property(sources ${module} INTERFACE_SOURCES)
    if(NOT sources MATCHES "/${module}/${module}\\.cpp")
        message(FATAL_ERROR "${module}'s unit was not found among its sources: ${sources}")
    endif()
    list(TRANSFORM sources REPLACE ".*/${module}/${module}\\.cpp$" "${patched}/${module}.cpp")
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES ${sources})
    set(BV_JUCE_UNIT_${module} "${patched}/${module}.cpp" PARENT_SCOPE)
endfunction()

# juce_core's string pool, which every Identifier made from text and every XML element and
# attribute read goes through, takes a plain mutex instead of a priority-inheriting
# CriticalSection. Under contention that one goes through the kernel on every lock and hands the
# lock on in turn, so host threads that restore and save states made the message thread wait
# seconds for its own XML reads.
bv_patch_juce_module(juce_core text/juce_StringPool.cpp juce-core-string-pool-lock.patch)

# juce_gui_basics dates a window system's event by the X server's time moved onto the wall clock,
# and takes the difference from the least one seen instead of from the first event handled. The
# first may be handled long after it was made (an editor opening on a busy message thread), which
# dated every later click that much late, and a click in a browser's list then acted after the
# presses made after it.
bv_patch_juce_module(juce_gui_basics native/x11/juce_linux_XWindowSystem.cpp juce-x11-event-time.patch)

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
    set(bv_juce_gui_units)
    foreach(module IN ITEMS juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra)
        if(DEFINED BV_JUCE_UNIT_${module})
            list(APPEND bv_juce_gui_units "${BV_JUCE_UNIT_${module}}")
        else()
            get_target_property(modules juce::${module} INTERFACE_JUCE_MODULE_PATH)
            list(APPEND bv_juce_gui_units "${modules}/${module}/${module}.cpp")
        endif()
    endforeach()
    set_source_files_properties(${bv_juce_gui_units} TARGET_DIRECTORY brumvelt_juce
        PROPERTIES COMPILE_OPTIONS "$<$<CONFIG:Debug>:${bv_juce_debug_flags}>")
endif()

set_target_properties(brumvelt_juce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
