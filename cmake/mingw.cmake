# Cross build for Windows with Debian's MinGW-w64, included by the toolchain
# file of each target (mingw-i686.cmake, mingw-x86_64.cmake), which sets
# UDF_MINGW_TRIPLET, CMAKE_SYSTEM_PROCESSOR and UDF_WINE_ARCH first. The posix
# thread model: GoogleTest needs std::thread and friends, which the win32
# thread model lacks. Test programs run under Wine, see cmake/wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${UDF_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${UDF_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${UDF_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${UDF_MINGW_TRIPLET}-objdump)

# Header-only libraries of the build machine serve the target too (CLI11),
# each through a folder of its own: /usr/include as a whole would put glibc's
# headers in front of MinGW's.
set(UDF_SHARED_HEADERS ${CMAKE_BINARY_DIR}/shared-headers)
file(MAKE_DIRECTORY ${UDF_SHARED_HEADERS}/include)
foreach(dir CLI)
  if(EXISTS /usr/include/${dir} AND NOT EXISTS ${UDF_SHARED_HEADERS}/include/${dir})
    file(CREATE_LINK /usr/include/${dir} ${UDF_SHARED_HEADERS}/include/${dir} SYMBOLIC)
  endif()
endforeach()

set(CMAKE_FIND_ROOT_PATH /usr/${UDF_MINGW_TRIPLET} ${UDF_SHARED_HEADERS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config knows the build machine's libraries only (libedit): none of
# them is for the target.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${UDF_MINGW_TRIPLET}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# libgcc, libstdc++ and winpthread go into each binary, so a DLL or program
# needs nothing beyond the system's own DLLs (KERNEL32, USER32, msvcrt).
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static")
endforeach()

# Every test program (add_test, gtest discovery) runs through Wine, in a
# prefix of the build tree's own. A machine that cannot run the target's
# programs builds with UDF_RUN_TARGET_TESTS=OFF: the binaries, and only the
# tests that read them on disk.
set(CMAKE_CROSSCOMPILING_EMULATOR
  "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;--arch;${UDF_WINE_ARCH};--prefix;${CMAKE_BINARY_DIR}/wine")
