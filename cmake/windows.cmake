# The Windows build's dependencies: the static libraries scripts/windows
# builds into TVSHELF_WINDOWS_PREFIX, zlib from Debian's mingw-w64 package,
# and Windows' own DLLs. The programs are linked statically, so they need no
# DLL that Windows does not ship.
if(NOT TVSHELF_WINDOWS_PREFIX)
  message(FATAL_ERROR "Set TVSHELF_WINDOWS_PREFIX to the libraries built by scripts/windows")
endif()
set(P ${TVSHELF_WINDOWS_PREFIX})

function(tvshelf_static_library name)
  cmake_parse_arguments(A "" "" "FILES;DEFINES;LIBS" ${ARGN})
  # The files may still be missing at configure time (scripts/windows builds
  # them first); linking then fails naming them.
  set(paths ${A_FILES})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${P}/include"
    INTERFACE_LINK_LIBRARIES "${paths};${A_LIBS}"
    INTERFACE_COMPILE_DEFINITIONS "${A_DEFINES}")
endfunction()

set(MINGW_LIB /usr/x86_64-w64-mingw32/lib)
tvshelf_static_library(PkgConfig::PCRE2 FILES ${P}/lib/libpcre2-8.a DEFINES PCRE2_STATIC)
tvshelf_static_library(PkgConfig::JPEG FILES ${P}/lib/libjpeg.a)
tvshelf_static_library(PkgConfig::PNG FILES ${P}/lib/libpng16.a ${MINGW_LIB}/libz.a)
tvshelf_static_library(PkgConfig::SQLITE FILES ${P}/lib/libsqlite3.a)
tvshelf_static_library(PkgConfig::CURL FILES ${P}/lib/libcurl.a DEFINES CURL_STATICLIB
  LIBS ws2_32 crypt32 bcrypt secur32 advapi32 iphlpapi)
# Bitmaps and icons are decoded by Windows' imaging component.
add_library(PkgConfig::PIXBUF INTERFACE IMPORTED GLOBAL)
set_target_properties(PkgConfig::PIXBUF PROPERTIES INTERFACE_LINK_LIBRARIES "windowscodecs;ole32;uuid")

# Everything static, also the C++ and thread runtimes.
add_link_options(-static -static-libgcc -static-libstdc++)
# Windows 7's API and up; the A and W names are chosen by each call.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)

# Google Test from Debian's sources, built with the cross compiler.
macro(tvshelf_windows_gtest)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Its own warnings are not ours to fix.
  target_compile_options(gtest PRIVATE -w)
  target_compile_options(gtest_main PRIVATE -w)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endmacro()

# The zip: both programs, the demo catalogue and a short README.
function(tvshelf_windows_zip)
  set(zip ${CMAKE_BINARY_DIR}/tvshelf-windows-x86_64.zip)
  set(stage ${CMAKE_BINARY_DIR}/zip/tvshelf)
  add_custom_command(OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/zip ${zip}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tvshelf> $<TARGET_FILE:tvshelf-check> ${stage}
    COMMAND ${CMAKE_STRIP} ${stage}/tvshelf.exe ${stage}/tvshelf-check.exe
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/demo/film ${stage}/film
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/demo/media ${stage}/media
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/resources/windows/README.txt -DOUT=${stage}/README.txt
            -P ${CMAKE_SOURCE_DIR}/cmake/windows-readme.cmake
    # Packed by CMake's own archiver in a UTF-8 locale, which marks every name
    # outside ASCII as UTF-8 (general-purpose flag bit 11): without the mark,
    # Windows' unpacker reads the names in the OEM code page and the
    # catalogue's Cyrillic file names arrive garbled.
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8
            ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/zip
            ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip tvshelf
    DEPENDS tvshelf tvshelf-check ${CMAKE_SOURCE_DIR}/resources/windows/README.txt
            ${CMAKE_SOURCE_DIR}/cmake/windows-readme.cmake
    COMMENT "Packing tvshelf-windows-x86_64.zip")
  add_custom_target(windows_zip DEPENDS ${zip})
endfunction()

# Tests run under Wine, in one prefix inside the build tree.
set(TVSHELF_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
configure_file(${CMAKE_SOURCE_DIR}/tests/gui-windows/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
