# Cross build for 64-bit Windows with mingw-w64.
set(PICTAVO_WINDOWS_FLAVOUR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
