# Developer tools, not part of the plug-in.
# brumvelt_render: every voice and a short pattern through the whole core, to WAV files.
add_executable(brumvelt_render
    "${CMAKE_CURRENT_SOURCE_DIR}/tools/render/RenderMain.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tools/render/RenderChain.h")
target_link_libraries(brumvelt_render PRIVATE brumvelt_all)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(brumvelt_render PRIVATE -Wall -Wextra -Wno-unused-parameter)
endif()

# brumvelt_kit_levels: every factory drum kit's voices measured through the plug-in.
add_executable(brumvelt_kit_levels
    "${CMAKE_CURRENT_SOURCE_DIR}/tools/kitlevels/KitLevelsMain.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tools/kitlevels/KitLevels.h")
target_link_libraries(brumvelt_kit_levels PRIVATE brumvelt brumvelt_source_headers)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(brumvelt_kit_levels PRIVATE -Wall -Wextra -Wno-unused-parameter)
endif()
