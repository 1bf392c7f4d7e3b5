# Cross build for 32-bit Windows with mingw-w64 (i686), for setup engines and anything else that
# setup.exe loads. Installed as share/setupkit/toolchain-mingw-i686.cmake:
#   cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=<prefix>/share/setupkit/toolchain-mingw-i686.cmake
# From an installed prefix it also puts that prefix on CMAKE_PREFIX_PATH, so that
# find_package(setupkit) needs nothing more. It sets no test emulator: engines are run by
# setup.exe, not by CTest. The posix thread model is the one setupkit's own build uses.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
# The archivers that index link-time optimization objects too.
set(CMAKE_AR i686-w64-mingw32-gcc-ar-posix)
set(CMAKE_RANLIB i686-w64-mingw32-gcc-ranlib-posix)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages are found outside the target's root too: an installed setupkit prefix is not under
# it. A command line that sets the mode wins.
if(NOT DEFINED CMAKE_FIND_ROOT_PATH_MODE_PACKAGE)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
endif()

# Installed, this file sits beside the stubs in <prefix>/share/setupkit.
if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/setup.exe")
  get_filename_component(_setupkit_prefix "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
  if(NOT _setupkit_prefix IN_LIST CMAKE_PREFIX_PATH)
    list(APPEND CMAKE_PREFIX_PATH "${_setupkit_prefix}")
  endif()
  unset(_setupkit_prefix)
endif()
