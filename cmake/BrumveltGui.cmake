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

# Everything, for the plug-in, the tools, the tests and the benchmarks.
add_library(brumvelt_all INTERFACE)
target_include_directories(brumvelt_all INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/src")
target_link_libraries(brumvelt_all INTERFACE brumvelt_widgets brumvelt)
