# Packages: the packing tool, the build's own key pair (made once in the build
# folder, never stored in the repository), the compiled-in public key and the
# factory packages signed with it.
# A build can run the packer and the skin builder of another build folder instead of its own
# (BRUMVELT_HOST_TOOLS_DIR): the sanitizer builds take the Release build's, as these tools run
# many times slower under the sanitizers. The build's own tools are still built on request
# (the AddressSanitizer run checks that they make the same bytes as the Release build's).
# BV_PACKER and BV_SKINBUILDER name the tools the build's steps run.
set(BRUMVELT_HOST_TOOLS_DIR "" CACHE PATH "Build folder whose packer and skin builder this build runs (empty: its own)")
function(bv_tool_for_steps variable target)
    if(NOT BRUMVELT_HOST_TOOLS_DIR)
        set(${variable} ${target} PARENT_SCOPE)
        return()
    endif()
    set(tool "${BRUMVELT_HOST_TOOLS_DIR}/${target}")
    if(NOT EXISTS "${tool}")
        message(FATAL_ERROR "BRUMVELT_HOST_TOOLS_DIR holds no ${target}: build it there first")
    endif()
    add_executable(bv_host_${target} IMPORTED GLOBAL)
    set_target_properties(bv_host_${target} PROPERTIES IMPORTED_LOCATION "${tool}")
    set(${variable} bv_host_${target} PARENT_SCOPE)
endfunction()

add_executable(brumvelt_packer
    "${CMAKE_CURRENT_SOURCE_DIR}/tools/packer/PackerMain.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/content/ContentFiles.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/parameters/BoundedXml.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/parameters/SafeFiles.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/parameters/CheckedWriter.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/parameters/SafeNames.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/content/PackageSignature.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/content/PackageWriter.cpp")
target_include_directories(brumvelt_packer PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
target_link_libraries(brumvelt_packer PRIVATE brumvelt_juce)
bv_unity(brumvelt_packer)
bv_tool_for_steps(BV_PACKER brumvelt_packer)

set(BV_PACKAGE_KEY_DIR "${CMAKE_BINARY_DIR}/package-keys")
set(BV_PACKAGE_PUBLIC_KEY "${BV_PACKAGE_KEY_DIR}/package-key.public")
set(BV_PACKAGE_PRIVATE_KEY "${BV_PACKAGE_KEY_DIR}/package-key.private")
set(BRUMVELT_FACTORY_PRESETS_DIR "${CMAKE_BINARY_DIR}/factory/Presets" CACHE INTERNAL "Built factory packages")
set(BV_PACKAGE_KEY_SOURCE "${CMAKE_BINARY_DIR}/generated/PackageKeyDefault.cpp")

add_custom_command(OUTPUT "${BV_PACKAGE_PUBLIC_KEY}" "${BV_PACKAGE_PRIVATE_KEY}"
    COMMAND ${BV_PACKER} genkey "${BV_PACKAGE_KEY_DIR}"
    COMMENT "Making the build's package key pair"
    VERBATIM)

add_custom_command(OUTPUT "${BV_PACKAGE_KEY_SOURCE}"
    COMMAND ${BV_PACKER} keysource "${BV_PACKAGE_PUBLIC_KEY}" "${BRUMVELT_FACTORY_PRESETS_DIR}" "${BV_PACKAGE_KEY_SOURCE}"
    DEPENDS "${BV_PACKAGE_PUBLIC_KEY}"
    VERBATIM)

target_sources(brumvelt_content PRIVATE "${BV_PACKAGE_KEY_SOURCE}")
set_source_files_properties("${BV_PACKAGE_KEY_SOURCE}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

file(GLOB_RECURSE BV_FACTORY_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tools/packer/factory/*")
set(BV_FACTORY_STAMP "${BRUMVELT_FACTORY_PRESETS_DIR}/.packed")
add_custom_command(OUTPUT "${BV_FACTORY_STAMP}"
    COMMAND ${BV_PACKER} factory "${BV_PACKAGE_PRIVATE_KEY}" "${CMAKE_CURRENT_SOURCE_DIR}/tools/packer/factory" "${BRUMVELT_FACTORY_PRESETS_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${BV_FACTORY_STAMP}"
    DEPENDS ${BV_FACTORY_SOURCES} "${BV_PACKAGE_PRIVATE_KEY}" ${BV_PACKER}
    COMMENT "Packing the factory content"
    VERBATIM)
add_custom_target(brumvelt_factory_packages DEPENDS "${BV_FACTORY_STAMP}")
add_dependencies(brumvelt_content brumvelt_factory_packages)

# An installation finds its factory packages in "Presets" under the machine-wide data folder,
# which JUCE puts at /opt on Linux (the plug-in reads BRUMVELT_COMMON_DATA_ROOT instead when set).
set(BRUMVELT_INSTALL_COMMON_DATA_ROOT "/opt" CACHE PATH "Machine-wide data root the factory packages are installed under")
install(DIRECTORY "${BRUMVELT_FACTORY_PRESETS_DIR}/"
        DESTINATION "${BRUMVELT_INSTALL_COMMON_DATA_ROOT}/K48 Group/Brumvelt 2/Presets"
        FILES_MATCHING PATTERN "*.k48pkg")
