# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 g++ (the POSIX-threads variant, which has
# std::thread and std::mutex), and runs what it builds (tests, test discovery) under Wine.
# Use with -DVOSTRELL_CORE_ONLY=ON: Qt is not part of this toolchain.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The runtime (libstdc++, libgcc, winpthread) is linked in, so a test runs without DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian's wine64 package installs the 64-bit loader under /usr/lib/wine; the wine package adds a
# /usr/bin/wine wrapper.
find_program(VOSTRELL_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VOSTRELL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VOSTRELL_WINE})
endif()
