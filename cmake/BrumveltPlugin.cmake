# The plug-in: VST3, LV2 and Standalone from one processor. Its shared-code
# target holds only JUCE's plug-in client glue; everything else comes from the
# already-built libraries.
set(BV_PLUGIN_FORMATS VST3 LV2 Standalone)

juce_add_plugin(BrumveltPlugin
    PRODUCT_NAME "Brumvelt 2"
    COMPANY_NAME "K48 Group Audio Software"
    COMPANY_WEBSITE "https://www.k48group.com"
    BUNDLE_ID "com.k48group.brumvelt2"
    PLUGIN_MANUFACTURER_CODE k48g
    PLUGIN_CODE BvQ2
    VERSION 2.0.2
    FORMATS ${BV_PLUGIN_FORMATS}
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT TRUE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Instrument Drum
    LV2URI "https://www.k48group.com/plugins/brumvelt2"
    COPY_PLUGIN_AFTER_BUILD FALSE)

# Debian's JUCE ignores LV2URI; the generated LV2 glue reads this definition first.
set(BV_LV2_URI "https://www.k48group.com/plugins/brumvelt2")
target_compile_definitions(BrumveltPlugin PUBLIC JucePlugin_LV2URI="${BV_LV2_URI}")

# JUCE's LV2 and VST3 wrappers are built from Debian's source with one small patch each
# (patches/): the LV2 one checks a state string's declared size against the state cap before
# anything is allocated, makes no instance for a maximum block length of 0 or less or beyond
# 65536 samples, and takes the song position from the bar and the beat in the bar when a host
# sends no beat count; the VST3 one renders nothing for a block of fewer than zero samples (its
# buffers would be copied with that count); both keep exceptions from leaving their host
# callbacks. The patched
# copies live in the build folder and the format targets compile them instead of the installed
# files.
get_target_property(BV_JUCE_MODULES juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(BV_JUCE_CLIENT_DIR "${BV_JUCE_MODULES}/juce_audio_plugin_client")
set(BV_JUCE_PATCHED "${CMAKE_CURRENT_BINARY_DIR}/juce_patched")
# The wrappers include the module's utility headers by relative path.
file(COPY "${BV_JUCE_CLIENT_DIR}/utility" DESTINATION "${BV_JUCE_PATCHED}")

# bv_patch_juce_wrapper(<format> <wrapper file under the module> <patch>)
function(bv_patch_juce_wrapper format wrapper patch)
    bv_patch_juce_file("${BV_JUCE_CLIENT_DIR}" "${wrapper}" "${patch}" "${BV_JUCE_PATCHED}")
    set(unit "juce_audio_plugin_client_${format}.cpp")
    file(COPY_FILE "${BV_JUCE_CLIENT_DIR}/${unit}" "${BV_JUCE_PATCHED}/${unit}" ONLY_IF_DIFFERENT)

    get_target_property(sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE ".*/juce_audio_plugin_client_${format}\\.cpp$" "${BV_JUCE_PATCHED}/${unit}")
    set_property(TARGET juce_audio_plugin_client_${format} PROPERTY INTERFACE_SOURCES ${sources})
endfunction()

bv_patch_juce_wrapper(LV2 LV2/juce_LV2_Client.cpp juce-lv2-client-state.patch)
bv_patch_juce_wrapper(VST3 VST3/juce_VST3_Wrapper.cpp juce-vst3-wrapper-exceptions.patch)

# The state cap the patched wrapper applies: PluginAudioProcessor::maxStateChunkBytes (checked
# where the plug-in entry is compiled).
target_compile_definitions(BrumveltPlugin PUBLIC JUCE_LV2_MAX_STATE_BYTES=67108873)

target_sources(BrumveltPlugin PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src/PluginEntry.cpp")
target_link_libraries(BrumveltPlugin PUBLIC brumvelt_all)

set(BV_ARTEFACTS "${CMAKE_CURRENT_BINARY_DIR}/BrumveltPlugin_artefacts/${CMAKE_BUILD_TYPE}")
set(BRUMVELT_VST3_BUNDLE "${BV_ARTEFACTS}/VST3/Brumvelt 2.vst3" CACHE INTERNAL "")
set(BRUMVELT_LV2_BUNDLE "${BV_ARTEFACTS}/LV2/Brumvelt 2.lv2" CACHE INTERNAL "")
set(BRUMVELT_STANDALONE "${BV_ARTEFACTS}/Standalone/Brumvelt 2" CACHE INTERNAL "")

# Copies the bundles into the user's plug-in folders and installs the factory content
# (packages and skins, signed with this build's key) where an installed plug-in finds it.
add_custom_target(install-user-plugins
    COMMAND "${CMAKE_COMMAND}" -E make_directory "$ENV{HOME}/.vst3" "$ENV{HOME}/.lv2"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "$ENV{HOME}/.vst3/Brumvelt 2.vst3" "$ENV{HOME}/.lv2/Brumvelt 2.lv2"
    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${BRUMVELT_VST3_BUNDLE}" "$ENV{HOME}/.vst3/Brumvelt 2.vst3"
    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${BRUMVELT_LV2_BUNDLE}" "$ENV{HOME}/.lv2/Brumvelt 2.lv2"
    COMMAND "${CMAKE_COMMAND}" --install "${CMAKE_BINARY_DIR}"
    DEPENDS BrumveltPlugin_VST3 BrumveltPlugin_LV2 brumvelt_factory_packages brumvelt_factory_skins
    VERBATIM)
