# What a release holds, and how CPack packs it: a zip per Windows flavour, a .deb of the native
# programs. The Windows Installer package is made by scripts/release.sh with wixl from the .wxs
# configured here (CPack's own WiX generator needs the WiX tools, which run on Windows only).
set(CPACK_PACKAGE_NAME "Pictavo")
set(CPACK_PACKAGE_VENDOR "${PICTAVO_COMPANY}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Prepares the display content of a terminal and writes it into the terminal")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE.txt")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")

set(release_docs ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE.txt ${PROJECT_SOURCE_DIR}/CHANGELOG.md)

if(WIN32)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(PICTAVO_RELEASE_FLAVOUR win64)
    set(PICTAVO_MSI_PLATFORM x64)
    set(PICTAVO_MSI_PROGRAM_FILES ProgramFiles64Folder)
    set(PICTAVO_MSI_WIN64 yes)
    # Each flavour upgrades only itself; both may be installed side by side.
    set(PICTAVO_MSI_UPGRADE_CODE "6A3F1C52-2E0B-4D7A-9B84-5C1D7E2F9A64")
  else()
    set(PICTAVO_RELEASE_FLAVOUR win32)
    set(PICTAVO_MSI_PLATFORM x86)
    set(PICTAVO_MSI_PROGRAM_FILES ProgramFilesFolder)
    set(PICTAVO_MSI_WIN64 no)
    set(PICTAVO_MSI_UPGRADE_CODE "0E7B94D3-58A1-4F26-8C3E-91B2D4A6F0C7")
  endif()
  install(FILES ${release_docs} DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_PACKAGE_FILE_NAME "Pictavo-${PROJECT_VERSION}-${PICTAVO_RELEASE_FLAVOUR}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/packaging/pictavo.wxs.in
    ${CMAKE_BINARY_DIR}/packages/Pictavo-${PROJECT_VERSION}-${PICTAVO_RELEASE_FLAVOUR}.wxs @ONLY)
else()
  install(FILES ${release_docs} DESTINATION share/doc/pictavo)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_NAME pictavo)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PICTAVO_COMPANY} <support@pictavo.invalid>")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Pictavo command line, reference terminal and line relay
pictavo packs, checks and writes a terminal's display content (user image, start image, screen set)
over TCP or a serial line; pictavo-terminal is the reference terminal that receives, checks and
stores it; pictavo-relay emulates a slow or noisy serial line.")
  # The package carries the programs, not their debugging information.
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
