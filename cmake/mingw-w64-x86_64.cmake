# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (POSIX thread
# model, so that std::thread and std::mutex work). Libraries built for Windows
# by scripts/windows live under TVSHELF_WINDOWS_PREFIX and are searched before
# the compiler's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TVSHELF_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TVSHELF_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TVSHELF_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TVSHELF_MINGW}-windres)
set(CMAKE_AR ${TVSHELF_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TVSHELF_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

# Passed on to try_compile projects and to the libraries' own builds.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TVSHELF_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${TVSHELF_MINGW})
if(TVSHELF_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${TVSHELF_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only: the programs must need no DLL beyond Windows' own.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
