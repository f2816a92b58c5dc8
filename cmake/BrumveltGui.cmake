# GUI layers: each GUI folder is a static library that sees and links only the
# folders below it (bv_layer, cmake/BrumveltLibrary.cmake), so an include of a higher
# layer, or of the frame or the engine from the widgets, fails to build.
bv_layer(widgets SEES parameters content sequencer LINKS brumvelt_content)
# The window system's own view of a window's frame (widgets/WindowFrame.cpp): the X headers'
# macros stay out of the other sources' unity batches.
if(UNIX AND NOT APPLE)
    find_package(X11 REQUIRED)
    set_source_files_properties(src/widgets/WindowFrame.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    target_link_libraries(brumvelt_widgets PRIVATE X11::X11)
endif()
# The editor frame reaches the engine through the frame's interfaces, never the sound core.
bv_layer(editor SEES parameters content sequencer frame widgets LINKS brumvelt_widgets brumvelt_frame)
bv_layer(browser SEES parameters content sequencer frame widgets editor
    LINKS brumvelt_editor brumvelt_widgets brumvelt_frame)
bv_layer(drum_editor SEES parameters content sequencer frame widgets editor browser
    LINKS brumvelt_browser brumvelt_editor brumvelt_widgets brumvelt_frame)

# The whole source tree's include path, for the tests and tools that may look anywhere.
add_library(brumvelt_source_headers INTERFACE)
target_include_directories(brumvelt_source_headers INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/src")

# Everything, for the plug-in, the tools and the benchmarks.
add_library(brumvelt_all INTERFACE)
target_link_libraries(brumvelt_all INTERFACE brumvelt_source_headers
    brumvelt_drum_editor brumvelt_browser brumvelt_editor brumvelt_widgets brumvelt)

bv_layer_probe(widgets parameters/Parameter.h canInclude)
bv_layer_probe(widgets frame/BasePlugin.h cannotInclude)
bv_layer_probe(widgets engine/BrumveltCore.h cannotInclude)
bv_layer_probe(widgets editor/BasePluginEditor.h cannotInclude)
bv_layer_probe(editor frame/BasePlugin.h canInclude)
bv_layer_probe(editor engine/BrumveltCore.h cannotInclude)
bv_layer_probe(editor browser/ContentBrowser.h cannotInclude)
bv_layer_probe(browser engine/BrumveltCore.h cannotInclude)
bv_layer_probe(browser drum_editor/DrumMachineEditor.h cannotInclude)
bv_layer_probe(drum_editor engine/BrumveltCore.h cannotInclude)
bv_layer_probe(drum_editor parameters/InstrumentTypes.h canInclude)
