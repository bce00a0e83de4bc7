# CPack: `cpack` in a Linux build tree makes the .deb, in a Windows one the
# .zip, both in packages/ of the build tree.
set(CPACK_PACKAGE_NAME udf-dll)
set(CPACK_PACKAGE_VENDOR "UDF-DLL developers")
set(CPACK_PACKAGE_CONTACT "UDF-DLL developers <udf-dll@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "user-defined functions for DBF tables, their runtime, and the udf command")
set(CPACK_PACKAGE_DESCRIPTION
  "UDF-DLL is a library of fifteen functions that show raw DBF table contents
in readable form: numbers and strings as hex digits or bit strings, packed
dates as text, memo texts from DBV files. The package holds the library, the
runtime it shares with its host, their C headers, a CMake package and a
pkg-config file, and udf, which uses the functions on tables from the
command line.")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
# cpack packs what the build made (./build.sh package builds first): a whole
# Windows build would boot Wine for its tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME UDF-DLL-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME UDF-DLL-${PROJECT_VERSION}-win32)
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # dpkg-shlibdeps names the Debian packages of the libraries udf links;
  # the shlibs file and ldconfig trigger serve our own two.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
endif()

include(CPack)
