# Unity builds: a target's sources compiled in batches of a few files per translation
# unit, so JUCE's and GoogleTest's headers are parsed and their templates instantiated
# once per batch instead of once per file. Measured on the browser tests: four files
# took 40 s of compile time one by one and 15 s as one batch. JUCE's own modules are
# already one file each and stay as they are. BRUMVELT_UNITY_BUILD=OFF compiles file by file.
# Files that share a file-local name (anonymous namespace, static, macro) never meet in one
# batch: cmake/BrumveltUnityGroups.cmake, written by scripts/unity-clashes.py, names each
# source's batch, so no batch quietly picks another file's helper; a source it does not name
# compiles on its own.
option(BRUMVELT_UNITY_BUILD "Compile the system's and the tests' sources in batches" ON)
include(${CMAKE_CURRENT_LIST_DIR}/BrumveltUnityGroups.cmake)

function(bv_unity target)
    if(NOT BRUMVELT_UNITY_BUILD)
        return()
    endif()
    set_target_properties(${target} PROPERTIES
        UNITY_BUILD ON
        UNITY_BUILD_MODE GROUP)
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
        get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        file(RELATIVE_PATH path "${PROJECT_SOURCE_DIR}" "${path}")
        if(DEFINED "BV_UNITY_GROUP_${path}")
            set_source_files_properties("${source}" PROPERTIES UNITY_GROUP "${BV_UNITY_GROUP_${path}}")
        endif()
    endforeach()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # A batch includes its files, so GCC takes a fixture in an anonymous namespace
        # for one declared in a header.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()
