# The system's code is one static library per source folder. Lowest first:
#   dsp          building blocks, nothing of the system below it
#   parameters   parameters, instrument types and names, the engine-core interface
#   engine       the sound core (dsp, parameters)
#   sequencer    patterns and the step sequencer (parameters)
#   content      presets, packages, content sources (parameters, sequencer)
#   frame        the plug-in frame (all of the above)
# then the GUI folders (cmake/BrumveltGui.cmake). The engine reads Parameter objects and
# the sequencer's clock uses the parameters' guarded callbacks, so the parameters lie
# below both.
set(BV_CORE_SUBSYSTEMS dsp parameters engine sequencer content frame)
set(BV_GUI_SUBSYSTEMS widgets editor browser drum_editor)
set(BV_SUBSYSTEMS ${BV_CORE_SUBSYSTEMS} ${BV_GUI_SUBSYSTEMS})

# Each library's include path is a folder of links to its own source folder and the
# folders it may use (build/layers/<folder>), so an include of any other folder fails
# to build. Private: a library's users compile against their own view.
set(BV_LAYER_ROOT "${CMAKE_BINARY_DIR}/layers")

# bv_layer(<folder> [SEES <folders...>] [LINKS <targets...>])
function(bv_layer folder)
    cmake_parse_arguments(ARG "" "" "SEES;LINKS" ${ARGN})
    set(view "${BV_LAYER_ROOT}/${folder}")
    file(MAKE_DIRECTORY "${view}")
    # A view holds exactly its folders: links left from an earlier layout go.
    file(GLOB stale_links LIST_DIRECTORIES true "${view}/*")
    foreach(link IN LISTS stale_links)
        get_filename_component(name "${link}" NAME)
        if(NOT name IN_LIST ARG_SEES AND NOT name STREQUAL folder)
            file(REMOVE "${link}")
        endif()
    endforeach()
    # A layer sees and links only layers made before it, so neither its includes nor
    # its links can form a cycle.
    foreach(seen IN LISTS ARG_SEES)
        if(NOT TARGET brumvelt_${seen})
            message(FATAL_ERROR "Layer ${folder} sees ${seen}, which is no layer below it")
        endif()
    endforeach()
    foreach(linked IN LISTS ARG_LINKS)
        if(NOT TARGET ${linked})
            message(FATAL_ERROR "Layer ${folder} links ${linked}, which is no target made before it")
        endif()
    endforeach()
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
        message(FATAL_ERROR "Layer ${folder} has no sources")
    endif()
    add_library(${target} STATIC ${layer_sources})
    target_include_directories(${target} PRIVATE "${view}")
    target_link_libraries(${target} PUBLIC ${ARG_LINKS} brumvelt_juce)
    set_target_properties(${target} PROPERTIES
        VISIBILITY_INLINES_HIDDEN TRUE
        CXX_VISIBILITY_PRESET hidden)
    bv_unity(${target})
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    endif()
endfunction()

# The sanitizer build (a Debug build) optimises the sound engine's libraries: its engine tests
# spend their time rendering, which unoptimised code under AddressSanitizer makes slow.
set(BRUMVELT_ENGINE_DEBUG_FLAGS "" CACHE STRING "Extra compile flags for the dsp and engine libraries in Debug builds")
separate_arguments(bv_engine_debug_flags UNIX_COMMAND "${BRUMVELT_ENGINE_DEBUG_FLAGS}")

bv_layer(dsp)
target_include_directories(brumvelt_dsp SYSTEM PUBLIC "${XSIMD_INCLUDE_DIR}")
bv_layer(parameters LINKS brumvelt_resources)
bv_layer(engine SEES dsp parameters LINKS brumvelt_dsp brumvelt_parameters)
foreach(target IN ITEMS brumvelt_dsp brumvelt_engine)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:${bv_engine_debug_flags}>)
endforeach()
bv_layer(sequencer SEES parameters LINKS brumvelt_parameters)
bv_layer(content SEES parameters sequencer LINKS brumvelt_sequencer brumvelt_parameters)
bv_layer(frame SEES dsp parameters engine sequencer content
    LINKS brumvelt_engine brumvelt_content brumvelt_sequencer brumvelt_parameters brumvelt_resources)
target_compile_definitions(brumvelt_frame PRIVATE BRUMVELT_BUILD_BRANCH="${BRUMVELT_BRANCH}")

# The whole layer stack below the GUI under its old name.
add_library(brumvelt INTERFACE)
target_link_libraries(brumvelt INTERFACE brumvelt_frame brumvelt_content brumvelt_sequencer
    brumvelt_engine brumvelt_parameters brumvelt_dsp)

# Probes: a file of a layer that includes one header. Probe targets are left out
# of the normal build; a "cannotInclude" test expects its build to fail, a
# "canInclude" one shows the probe itself builds when the folder is visible.
function(bv_layer_probe folder header expectation)
    # A probe of a header that is not there would fail for the wrong reason.
    if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/src/${header}")
        message(FATAL_ERROR "Layer probe of ${header}, which is no source file")
    endif()
    string(MAKE_C_IDENTIFIER "${header}" probe_id)
    set(probe "${CMAKE_BINARY_DIR}/layer-probes/${folder}_${probe_id}.cpp")
    set(probe_text "#include \"${header}\"\n")
    # Rewritten only when it changes, so a new configure does not rebuild the probes.
    if(EXISTS "${probe}")
        file(READ "${probe}" old_text)
    endif()
    if(NOT old_text STREQUAL probe_text)
        file(WRITE "${probe}" "${probe_text}")
    endif()
    add_library(bv_probe_${folder}_${probe_id} OBJECT EXCLUDE_FROM_ALL "${probe}")
    target_include_directories(bv_probe_${folder}_${probe_id} PRIVATE "${BV_LAYER_ROOT}/${folder}")
    target_include_directories(bv_probe_${folder}_${probe_id} SYSTEM PRIVATE "${XSIMD_INCLUDE_DIR}")
    target_link_libraries(bv_probe_${folder}_${probe_id} PRIVATE brumvelt_juce)
    if(BRUMVELT_BUILD_TESTS)
        set(test_name layers.${folder}.${expectation}.${probe_id})
        add_test(NAME ${test_name}
            COMMAND "${CMAKE_COMMAND}" --build "${CMAKE_BINARY_DIR}" --target bv_probe_${folder}_${probe_id})
        # One build at a time in the build folder.
        set_tests_properties(${test_name} PROPERTIES RESOURCE_LOCK build_folder)
        if(expectation STREQUAL "cannotInclude")
            # Passes only when the compiler does not find the header (GCC's words, Clang's).
            string(REPLACE "." "\\." header_pattern "${header}")
            set_tests_properties(${test_name} PROPERTIES
                PASS_REGULAR_EXPRESSION "${header_pattern}'?(: No such file or directory| file not found)")
        endif()
    endif()
endfunction()

# Each library below the GUI: one folder above it it cannot see, one below it it can.
bv_layer_probe(dsp parameters/Parameter.h cannotInclude)
bv_layer_probe(dsp engine/BrumveltCore.h cannotInclude)
bv_layer_probe(parameters dsp/StereoPair.h cannotInclude)
bv_layer_probe(parameters engine/BrumveltCore.h cannotInclude)
bv_layer_probe(parameters frame/DrumMachine.h cannotInclude)
bv_layer_probe(engine dsp/StereoPair.h canInclude)
bv_layer_probe(engine parameters/Parameter.h canInclude)
bv_layer_probe(engine sequencer/StepSequencer.h cannotInclude)
bv_layer_probe(engine frame/BasePlugin.h cannotInclude)
bv_layer_probe(sequencer parameters/GuardedCallbacks.h canInclude)
bv_layer_probe(sequencer engine/BrumveltCore.h cannotInclude)
bv_layer_probe(sequencer content/Preset.h cannotInclude)
bv_layer_probe(content sequencer/PatternBank.h canInclude)
bv_layer_probe(content frame/BasePlugin.h cannotInclude)
bv_layer_probe(content engine/BrumveltCore.h cannotInclude)
bv_layer_probe(frame engine/BrumveltEngineCore.h canInclude)
bv_layer_probe(frame content/ContentSource.h canInclude)
# No folder below the GUI sees a GUI folder.
bv_layer_probe(frame widgets/Skin.h cannotInclude)
bv_layer_probe(frame editor/BasePluginEditor.h cannotInclude)
