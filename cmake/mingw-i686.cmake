# Cross build for 32-bit Windows (the product we ship first) with mingw-w64.
set(PICTAVO_WINDOWS_FLAVOUR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
