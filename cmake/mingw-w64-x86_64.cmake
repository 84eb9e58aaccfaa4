# Cross build for Windows x64 with Debian's MinGW-w64 (posix threads flavour):
# cmake -S . -B build/mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(HEAP_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HEAP_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HEAP_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${HEAP_MINGW_TRIPLE}-windres)

# Headers and libraries of the target only; programs (wine, objdump) of the
# build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${HEAP_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
