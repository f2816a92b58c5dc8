# GUI layers. Each GUI folder is a static library whose include path is a folder
# of links to the source folders it may use, so an include of a higher layer, or of
# the frame or the engine from the widgets, fails to build.
set(BV_LAYER_ROOT "${CMAKE_BINARY_DIR}/layers")

# bv_gui_layer(<folder> SEES <folders...> LINKS <targets...>)
function(bv_gui_layer folder)
    cmake_parse_arguments(ARG "" "" "SEES;LINKS" ${ARGN})
    set(view "${BV_LAYER_ROOT}/${folder}")
    file(MAKE_DIRECTORY "${view}")
    foreach(seen IN LISTS ARG_SEES folder)
        if(NOT EXISTS "${view}/${seen}")
            file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}/src/${seen}" "${view}/${seen}" SYMBOLIC)
        endif()
    endforeach()

    file(GLOB_RECURSE layer_sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/src/${folder}/*.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/src/${folder}/*.h")
    set(target "brumvelt_${folder}")
    if(NOT layer_sources)
        add_library(${target} INTERFACE)
        target_link_libraries(${target} INTERFACE ${ARG_LINKS})
        return()
    endif()
    add_library(${target} STATIC ${layer_sources})
    target_include_directories(${target} PRIVATE "${view}")
    target_link_libraries(${target} PUBLIC ${ARG_LINKS})
    set_target_properties(${target} PROPERTIES
        VISIBILITY_INLINES_HIDDEN TRUE
        CXX_VISIBILITY_PRESET hidden)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    endif()
endfunction()

bv_gui_layer(widgets SEES parameters content sequencer LINKS brumvelt)
# The editor frame reaches the engine through the frame's interfaces, never the sound core.
bv_gui_layer(editor SEES parameters content sequencer frame widgets LINKS brumvelt_widgets brumvelt)
bv_gui_layer(browser SEES parameters content sequencer frame widgets editor
    LINKS brumvelt_editor brumvelt_widgets brumvelt)
bv_gui_layer(drum_editor SEES parameters content sequencer frame widgets editor browser
    LINKS brumvelt_browser brumvelt_editor brumvelt_widgets brumvelt)

# The whole source tree's include path, for the tests and tools that may look anywhere.
add_library(brumvelt_source_headers INTERFACE)
target_include_directories(brumvelt_source_headers INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/src")

# Everything, for the plug-in, the tools and the benchmarks.
add_library(brumvelt_all INTERFACE)
target_link_libraries(brumvelt_all INTERFACE brumvelt_source_headers
    brumvelt_drum_editor brumvelt_browser brumvelt_editor brumvelt_widgets brumvelt)

# Probes: a file of a layer that includes one header. Probe targets are left out
# of the normal build; a "cannotInclude" test expects its build to fail, a
# "canInclude" one shows the probe itself builds when the folder is visible.
function(bv_layer_probe folder header expectation)
    string(MAKE_C_IDENTIFIER "${header}" probe_id)
    set(probe "${CMAKE_BINARY_DIR}/layer-probes/${folder}_${probe_id}.cpp")
    file(WRITE "${probe}" "#include \"${header}\"\n")
    add_library(bv_probe_${folder}_${probe_id} OBJECT EXCLUDE_FROM_ALL "${probe}")
    target_include_directories(bv_probe_${folder}_${probe_id} PRIVATE "${BV_LAYER_ROOT}/${folder}")
    target_link_libraries(bv_probe_${folder}_${probe_id} PRIVATE brumvelt_juce)
    if(BRUMVELT_BUILD_TESTS)
        set(test_name layers.${folder}.${expectation}.${probe_id})
        add_test(NAME ${test_name}
            COMMAND "${CMAKE_COMMAND}" --build "${CMAKE_BINARY_DIR}" --target bv_probe_${folder}_${probe_id})
        # One build at a time in the build folder.
        set_tests_properties(${test_name} PROPERTIES RESOURCE_LOCK build_folder)
        if(expectation STREQUAL "cannotInclude")
            set_tests_properties(${test_name} PROPERTIES WILL_FAIL TRUE)
        endif()
    endif()
endfunction()

bv_layer_probe(widgets parameters/Parameter.h canInclude)
bv_layer_probe(widgets frame/BasePlugin.h cannotInclude)
bv_layer_probe(widgets engine/BrumveltCore.h cannotInclude)
bv_layer_probe(widgets editor/BasePluginEditor.h cannotInclude)
bv_layer_probe(core widgets/Skin.h cannotInclude)
bv_layer_probe(core editor/BasePluginEditor.h cannotInclude)
bv_layer_probe(editor frame/BasePlugin.h canInclude)
bv_layer_probe(editor engine/BrumveltCore.h cannotInclude)
bv_layer_probe(editor browser/ContentBrowser.h cannotInclude)
bv_layer_probe(browser engine/BrumveltCore.h cannotInclude)
bv_layer_probe(browser drum_editor/DrumMachineEditor.h cannotInclude)
bv_layer_probe(drum_editor engine/BrumveltCore.h cannotInclude)
