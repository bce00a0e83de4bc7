# What `cmake --install` puts where, the CMake package and pkg-config file
# that programmers link against, and CPack's packages: a .deb for each
# install component on Linux, a flat .zip for each Windows build.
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
  include(${CMAKE_CURRENT_LIST_DIR}/install-windows.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/install-linux.cmake)
endif()

# The package's files go into the -dev package on Linux.
set(dev_component "")
if(NOT WIN32)
  set(dev_component COMPONENT dev)
endif()
# find_package(UDF-DLL 0.2 CONFIG): udf::runtime and udf::udf-dll.
# In the Windows zip too: its lib/cmake/ is where find_package looks.
set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/UDF-DLL)
install(EXPORT UDF-DLLTargets NAMESPACE udf:: DESTINATION ${cmake_dir} ${dev_component})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/UDF-DLLConfig.cmake.in
  ${PROJECT_BINARY_DIR}/UDF-DLLConfig.cmake INSTALL_DESTINATION ${cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/UDF-DLLConfigVersion.cmake
  COMPATIBILITY ${UDF_CMAKE_COMPATIBILITY})
install(FILES ${PROJECT_BINARY_DIR}/UDF-DLLConfig.cmake
  ${PROJECT_BINARY_DIR}/UDF-DLLConfigVersion.cmake DESTINATION ${cmake_dir} ${dev_component})

# CPack reads the install components once every folder has added its rules.
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR}
  CALL include ${PROJECT_SOURCE_DIR}/cmake/packaging.cmake)
