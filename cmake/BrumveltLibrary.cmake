# The system's own code below the GUI: one static library from the older folders.
set(BV_CORE_SUBSYSTEMS frame parameters engine dsp sequencer content)
# GUI folders, lowest first: each is its own static library (cmake/BrumveltGui.cmake).
set(BV_GUI_SUBSYSTEMS widgets editor browser drum_editor)
set(BV_SUBSYSTEMS ${BV_CORE_SUBSYSTEMS} ${BV_GUI_SUBSYSTEMS})

set(BV_SOURCES)
foreach(sub IN LISTS BV_CORE_SUBSYSTEMS)
    file(GLOB_RECURSE sub_sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/src/${sub}/*.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/src/${sub}/*.h")
    list(APPEND BV_SOURCES ${sub_sources})
endforeach()

# The older folders see only each other, never a GUI folder: their include path is
# a folder of links to them alone. Private, because the GUI libraries link this one
# but must not see its frame and engine headers.
set(BV_CORE_VIEW "${CMAKE_BINARY_DIR}/layers/core")
file(MAKE_DIRECTORY "${BV_CORE_VIEW}")
foreach(sub IN LISTS BV_CORE_SUBSYSTEMS)
    if(NOT EXISTS "${BV_CORE_VIEW}/${sub}")
        file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}/src/${sub}" "${BV_CORE_VIEW}/${sub}" SYMBOLIC)
    endif()
endforeach()

add_library(brumvelt STATIC ${BV_SOURCES})
target_include_directories(brumvelt PRIVATE "${BV_CORE_VIEW}")
target_link_libraries(brumvelt PUBLIC brumvelt_juce brumvelt_resources)
target_include_directories(brumvelt SYSTEM PUBLIC "${XSIMD_INCLUDE_DIR}")
target_compile_definitions(brumvelt PUBLIC
    BRUMVELT_BUILD_BRANCH="${BRUMVELT_BRANCH}")
set_target_properties(brumvelt PROPERTIES
    VISIBILITY_INLINES_HIDDEN TRUE
    CXX_VISIBILITY_PRESET hidden)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(brumvelt PRIVATE -Wall -Wextra -Wno-unused-parameter)
endif()
