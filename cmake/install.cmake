# What `cmake --install` puts where, the CMake package and pkg-config file
# that programmers link against, and CPack's packages: a .deb on Linux, a
# flat .zip for each Windows build.
include(CMakePackageConfigHelpers)

set_target_properties(udfrt PROPERTIES EXPORT_NAME runtime)
set_target_properties(UDF-DLL PROPERTIES EXPORT_NAME udf-dll)
target_link_libraries(UDF-DLL PUBLIC udfrt)
target_include_directories(UDF-DLL INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
# The names a consumer uses, in a build tree that includes ours as well.
add_library(udf::runtime ALIAS udfrt)
add_library(udf::udf-dll ALIAS UDF-DLL)

# What a host builds against; udf/sys/ and udf/runtime_test.h are the
# build's own tools' and tests'.
set(UDF_PUBLIC_HEADERS ${PROJECT_SOURCE_DIR}/include/udf/udf.h
  ${PROJECT_SOURCE_DIR}/include/udf/exports.inc ${PROJECT_SOURCE_DIR}/include/udf/runtime.h
  ${PROJECT_BINARY_DIR}/include/udf/version.h)

if(WIN32)
  # The zip is what goes into the application's folder: the binaries at its
  # top, beside each other, as the loader looks for them.
  install(TARGETS udfrt UDF-DLL udf
    RUNTIME DESTINATION .
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} EXCLUDE_FROM_ALL)
  install(FILES ${UDF_PUBLIC_HEADERS} DESTINATION include/udf)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/dist/INSTALL-Windows.txt DESTINATION . RENAME INSTALL.txt)
else()
  # udf finds its runtime and loads the library from the library folder
  # relative to itself, wherever the tree was installed.
  file(RELATIVE_PATH UDF_LIBDIR_FROM_BINDIR ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  # The build tree gets the same RPATHs (everything sits in bin/ there, so
  # $ORIGIN serves): an RPATH rewritten at install time is padded in the
  # build tree with empty entries, which the loader takes for the current
  # directory.
  set_target_properties(udfrt UDF-DLL PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR} INSTALL_RPATH "$ORIGIN"
    BUILD_WITH_INSTALL_RPATH ON)
  set_target_properties(udf PROPERTIES
    INSTALL_RPATH "$ORIGIN/${UDF_LIBDIR_FROM_BINDIR};$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
  target_compile_definitions(udf_host PRIVATE
    UDF_LIBDIR_FROM_BINDIR="${UDF_LIBDIR_FROM_BINDIR}")

  install(TARGETS udfrt UDF-DLL EXPORT UDF-DLLTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS udf RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${UDF_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/udf)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/udf-dll)
  install(FILES ${PROJECT_SOURCE_DIR}/dist/udf.bash
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME udf)

  # find_package(UDF-DLL 0.2 CONFIG): udf::runtime and udf::udf-dll.
  set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/UDF-DLL)
  install(EXPORT UDF-DLLTargets NAMESPACE udf:: DESTINATION ${cmake_dir})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/UDF-DLLConfig.cmake.in
    ${PROJECT_BINARY_DIR}/UDF-DLLConfig.cmake INSTALL_DESTINATION ${cmake_dir})
  # Before 1.0 a minor version may change the interface.
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/UDF-DLLConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/UDF-DLLConfig.cmake
    ${PROJECT_BINARY_DIR}/UDF-DLLConfigVersion.cmake DESTINATION ${cmake_dir})

  # pkg-config: the prefix relative to the .pc file, so any --prefix works.
  file(RELATIVE_PATH UDF_PC_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" UDF_PC_PREFIX ${UDF_PC_PREFIX})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/udf-dll.pc.in ${PROJECT_BINARY_DIR}/udf-dll.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/udf-dll.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

include(cmake/packaging.cmake)
