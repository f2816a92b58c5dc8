# The product's factory skin: theme "Default" at the design width and three more sizes of
# the same theme, each drawn by the skin builder at its own scale and signed with the
# build's key. They lie beside the factory packages and are installed with them.
set(BRUMVELT_FACTORY_SKINS_DIR "${CMAKE_BINARY_DIR}/factory/Skins" CACHE INTERNAL "Built factory skins")

set(BV_FACTORY_SKINS)
foreach(size IN ITEMS "1372:1" "1029:0.75" "2058:1.5" "2744:2")
    string(REPLACE ":" ";" parts "${size}")
    list(GET parts 0 width)
    list(GET parts 1 scale)
    set(skin "${BRUMVELT_FACTORY_SKINS_DIR}/Default/${width}.k48skin")
    add_custom_command(OUTPUT "${skin}"
        COMMAND ${BV_SKINBUILDER} brumvelt "${BV_PACKAGE_PRIVATE_KEY}" "${skin}" --scale ${scale}
        DEPENDS ${BV_SKINBUILDER} "${BV_PACKAGE_PRIVATE_KEY}"
        COMMENT "Building the factory skin at ${width} pixels"
        VERBATIM)
    list(APPEND BV_FACTORY_SKINS "${skin}")
endforeach()
add_custom_target(brumvelt_factory_skins ALL DEPENDS ${BV_FACTORY_SKINS})

install(DIRECTORY "${BRUMVELT_FACTORY_SKINS_DIR}/"
        DESTINATION "${BRUMVELT_INSTALL_COMMON_DATA_ROOT}/K48 Group/Brumvelt 2/Skins"
        FILES_MATCHING PATTERN "*.k48skin")
