# Embedded data: parameter table, factory default state, fonts and icons.
set(BV_DEJAVU_DIR "/usr/share/fonts/truetype/dejavu" CACHE PATH "Folder with DejaVu Sans")
set(BV_DISPLAY_FONT "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf" CACHE FILEPATH "The drum-machine editor's label font")

foreach(font_file "${BV_DEJAVU_DIR}/DejaVuSans.ttf" "${BV_DEJAVU_DIR}/DejaVuSans-Bold.ttf" "${BV_DISPLAY_FONT}")
    if(NOT EXISTS "${font_file}")
        message(FATAL_ERROR "Font ${font_file} is missing (Debian packages fonts-dejavu-core and fonts-comfortaa)")
    endif()
endforeach()

# Copy fonts under fixed names so that the generated symbols do not depend on the system's file names.
set(BV_FONT_STAGE "${CMAKE_CURRENT_BINARY_DIR}/fonts")
configure_file("${BV_DEJAVU_DIR}/DejaVuSans.ttf" "${BV_FONT_STAGE}/FontRegular.ttf" COPYONLY)
configure_file("${BV_DEJAVU_DIR}/DejaVuSans-Bold.ttf" "${BV_FONT_STAGE}/FontBold.ttf" COPYONLY)
configure_file("${BV_DISPLAY_FONT}" "${BV_FONT_STAGE}/FontMaker.ttf" COPYONLY)

file(GLOB_RECURSE BV_RESOURCE_FILES CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/*.xml"
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/*.svg"
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/*.png"
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/*.bin")

juce_add_binary_data(brumvelt_resources
    HEADER_NAME BrumveltBinaryData.h
    NAMESPACE BrumveltData
    SOURCES
        "${BV_FONT_STAGE}/FontRegular.ttf"
        "${BV_FONT_STAGE}/FontBold.ttf"
        "${BV_FONT_STAGE}/FontMaker.ttf"
        ${BV_RESOURCE_FILES})
set_target_properties(brumvelt_resources PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
