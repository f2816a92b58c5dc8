# Unity builds: a target's sources compiled in batches of a few files per translation
# unit, so JUCE's and GoogleTest's headers are parsed and their templates instantiated
# once per batch instead of once per file. Measured on the browser tests: four files
# took 40 s of compile time one by one and 15 s as one batch. JUCE's own modules are
# already one file each and stay as they are. BRUMVELT_UNITY_BUILD=OFF compiles file by file.
# A file that shares a file-local name (anonymous namespace, static, macro) with another
# file of its target is left out of the batches (cmake/BrumveltUnitySkip.cmake, written by
# scripts/unity-clashes.py), so no batch quietly picks another file's helper.
option(BRUMVELT_UNITY_BUILD "Compile the system's and the tests' sources in batches" ON)
set(BRUMVELT_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity batch")
include(${CMAKE_CURRENT_LIST_DIR}/BrumveltUnitySkip.cmake)

function(bv_unity target)
    if(NOT BRUMVELT_UNITY_BUILD)
        return()
    endif()
    set_target_properties(${target} PROPERTIES
        UNITY_BUILD ON
        UNITY_BUILD_BATCH_SIZE ${BRUMVELT_UNITY_BATCH_SIZE}
        UNITY_BUILD_MODE BATCH)
    # Files sharing a file-local name with another of the target compile on their own.
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
        get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        file(RELATIVE_PATH path "${PROJECT_SOURCE_DIR}" "${path}")
        if(path IN_LIST BV_UNITY_SKIP)
            set_source_files_properties("${source}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # A batch includes its files, so GCC takes a fixture in an anonymous namespace
        # for one declared in a header.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()
