# The system's own code: one static library from every subsystem folder.
set(BV_SUBSYSTEMS frame parameters engine sequencer content widgets editor drum_editor browser)

set(BV_SOURCES)
foreach(sub IN LISTS BV_SUBSYSTEMS)
    file(GLOB_RECURSE sub_sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/src/${sub}/*.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/src/${sub}/*.h")
    list(APPEND BV_SOURCES ${sub_sources})
endforeach()

add_library(brumvelt STATIC ${BV_SOURCES})
target_include_directories(brumvelt PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
target_link_libraries(brumvelt PUBLIC brumvelt_juce brumvelt_resources)
target_compile_definitions(brumvelt PUBLIC
    BRUMVELT_BUILD_BRANCH="${BRUMVELT_BRANCH}")
set_target_properties(brumvelt PROPERTIES
    VISIBILITY_INLINES_HIDDEN TRUE
    CXX_VISIBILITY_PRESET hidden)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(brumvelt PRIVATE -Wall -Wextra -Wno-unused-parameter)
endif()
