# The skin builder draws, describes and signs skin packages; the build uses it for the
# toolkit's test skins. It links only JUCE, the embedded fonts and the package writer,
# so a change in the GUI code does not rebuild the skins.
file(GLOB BV_SKINBUILDER_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/tools/skinbuilder/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tools/skinbuilder/*.h")
add_executable(brumvelt_skinbuilder
    ${BV_SKINBUILDER_SOURCES}
    "${CMAKE_CURRENT_SOURCE_DIR}/src/content/ContentFiles.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/parameters/BoundedXml.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/parameters/SafeFiles.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/parameters/CheckedWriter.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/parameters/SafeNames.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/content/PackageSignature.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/content/PackageWriter.cpp")
target_include_directories(brumvelt_skinbuilder PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
target_link_libraries(brumvelt_skinbuilder PRIVATE brumvelt_juce brumvelt_resources)
bv_unity(brumvelt_skinbuilder)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(brumvelt_skinbuilder PRIVATE -Wall -Wextra -Wno-unused-parameter)
endif()
bv_tool_for_steps(BV_SKINBUILDER brumvelt_skinbuilder)

# Test skins: one package per layout, signed with the build's key.
set(BRUMVELT_TEST_SKIN_DIR "${CMAKE_BINARY_DIR}/skins/test" CACHE INTERNAL "Built test skins")
set(BV_TEST_SKIN_LAYOUTS
    widgets-test
    widgets-gallery
    hostile-self-include
    hostile-include-cycle
    hostile-include-fanout
    hostile-huge-image-header
    hostile-huge-entry
    hostile-many-elements
    hostile-deep-nesting
    hostile-zero-size-strips)

set(BV_TEST_SKINS)
foreach(layout IN LISTS BV_TEST_SKIN_LAYOUTS)
    set(skin "${BRUMVELT_TEST_SKIN_DIR}/${layout}.k48skin")
    add_custom_command(OUTPUT "${skin}"
        COMMAND ${BV_SKINBUILDER} ${layout} "${BV_PACKAGE_PRIVATE_KEY}" "${skin}"
        DEPENDS ${BV_SKINBUILDER} "${BV_PACKAGE_PRIVATE_KEY}"
        COMMENT "Building the skin ${layout}"
        VERBATIM)
    list(APPEND BV_TEST_SKINS "${skin}")
endforeach()
# The test skin once more at twice the size.
set(skin "${BRUMVELT_TEST_SKIN_DIR}/widgets-test@2x.k48skin")
add_custom_command(OUTPUT "${skin}"
    COMMAND ${BV_SKINBUILDER} widgets-test "${BV_PACKAGE_PRIVATE_KEY}" "${skin}" --scale 2
    DEPENDS ${BV_SKINBUILDER} "${BV_PACKAGE_PRIVATE_KEY}"
    COMMENT "Building the skin widgets-test at twice the size"
    VERBATIM)
list(APPEND BV_TEST_SKINS "${skin}")
add_custom_target(brumvelt_test_skins DEPENDS ${BV_TEST_SKINS})

# The editor tests' skins; the tests arrange them in data folders of their own.
set(BRUMVELT_EDITOR_TEST_SKIN_DIR "${CMAKE_BINARY_DIR}/skins/editor" CACHE INTERNAL "Built editor test skins")
set(BV_EDITOR_TEST_SKINS)
foreach(entry IN ITEMS "editor-default|1" "editor-default|1.5" "editor-night|1" "editor-base|1" "editor-future-version|1")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 layout)
    list(GET entry 1 factor)
    if(factor STREQUAL "1")
        set(skin "${BRUMVELT_EDITOR_TEST_SKIN_DIR}/${layout}.k48skin")
    else()
        set(skin "${BRUMVELT_EDITOR_TEST_SKIN_DIR}/${layout}@${factor}.k48skin")
    endif()
    add_custom_command(OUTPUT "${skin}"
        COMMAND ${BV_SKINBUILDER} ${layout} "${BV_PACKAGE_PRIVATE_KEY}" "${skin}" --scale ${factor}
        DEPENDS ${BV_SKINBUILDER} "${BV_PACKAGE_PRIVATE_KEY}"
        COMMENT "Building the skin ${layout} at ${factor}"
        VERBATIM)
    list(APPEND BV_EDITOR_TEST_SKINS "${skin}")
endforeach()
add_custom_target(brumvelt_editor_test_skins DEPENDS ${BV_EDITOR_TEST_SKINS})
