# CPack: `cpack` in a Linux build tree makes one .deb for each install
# component, in a Windows one the .zip, all in packages/ of the build tree.
# Included once every folder has added its install rules (install.cmake).
set(CPACK_PACKAGE_NAME udf-dll)
set(CPACK_PACKAGE_VENDOR "UDF-DLL developers")
set(CPACK_PACKAGE_CONTACT "UDF-DLL developers <udf-dll@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# cpack packs what the build made (./build.sh package builds first): a whole
# Windows build would boot Wine for its tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # The .debs' summaries are each package's own (packaging-deb.cmake).
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "user-defined functions for DBF tables, their runtime, and the udf command")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME UDF-DLL-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME UDF-DLL-${PROJECT_VERSION}-win32)
  endif()
else()
  include(${CMAKE_CURRENT_LIST_DIR}/packaging-deb.cmake)
endif()

include(CPack)
