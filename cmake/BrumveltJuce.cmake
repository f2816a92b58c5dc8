# JUCE's modules compiled once into a static library; the system's library,
# the plug-in formats, the tests and the benchmarks all link it.
add_library(brumvelt_juce STATIC)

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

set_target_properties(brumvelt_juce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
