# Shared part of the Windows cross builds; the including file sets PICTAVO_WINDOWS_FLAVOUR (i686 or x86_64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${PICTAVO_WINDOWS_FLAVOUR})
# posix-thread compilers, so std::mutex, std::thread and GoogleTest build.
set(CMAKE_C_COMPILER ${PICTAVO_WINDOWS_FLAVOUR}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${PICTAVO_WINDOWS_FLAVOUR}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${PICTAVO_WINDOWS_FLAVOUR}-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${PICTAVO_WINDOWS_FLAVOUR}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Programs carry their runtime, so a Wine prefix needs no mingw DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Tests start through the launcher that picks the Wine loader for this flavour.
get_filename_component(pictavo_repo_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${pictavo_repo_root}/scripts/wine-run.sh;${PICTAVO_WINDOWS_FLAVOUR}")
