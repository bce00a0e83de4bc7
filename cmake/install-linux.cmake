# Installed as Debian lays a library out: each shared library in the
# multiarch folder under its SONAME, in a component (and package) of its
# own; the headers, .so links, CMake package and .pc file in `dev`; udf
# with its man page and completion in `udf`.

# The package of each install component (packaging.cmake makes them).
set(UDF_PACKAGE_runtime libudfrt${UDF_ABI_VERSION})
set(UDF_PACKAGE_library libudf-dll${UDF_ABI_VERSION})
set(UDF_PACKAGE_dev libudf-dll-dev)
set(UDF_PACKAGE_udf udf)
set(UDF_PACKAGE_python python3-udfdll)

# udf finds its runtime and loads the library from the library folder
# relative to itself, wherever the tree was installed.
file(RELATIVE_PATH UDF_LIBDIR_FROM_BINDIR ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
# The build tree gets the same RPATHs (everything sits in bin/ there, so
# $ORIGIN serves): an RPATH rewritten at install time is padded in the
# build tree with empty entries, which the loader takes for the current
# directory.
set_target_properties(udfrt UDF-DLL PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${UDF_ABI_VERSION} INSTALL_RPATH "$ORIGIN"
  BUILD_WITH_INSTALL_RPATH ON)
set_target_properties(udf PROPERTIES
  INSTALL_RPATH "$ORIGIN/${UDF_LIBDIR_FROM_BINDIR};$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
target_compile_definitions(udf_host PRIVATE
  UDF_LIBDIR_FROM_BINDIR="${UDF_LIBDIR_FROM_BINDIR}")

# The runtime's entry points in their version node (UDF-DLL's version
# script is written from the export list).
configure_file(${CMAKE_CURRENT_LIST_DIR}/udfrt.map.in ${PROJECT_BINARY_DIR}/udfrt.map @ONLY)
target_link_options(udfrt PRIVATE -Wl,--version-script=${PROJECT_BINARY_DIR}/udfrt.map)
set_property(TARGET udfrt APPEND PROPERTY LINK_DEPENDS ${PROJECT_BINARY_DIR}/udfrt.map)

set(shlib_modes PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(TARGETS udfrt EXPORT UDF-DLLTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} ${shlib_modes} COMPONENT runtime NAMELINK_COMPONENT dev)
install(TARGETS UDF-DLL EXPORT UDF-DLLTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} ${shlib_modes} COMPONENT library NAMELINK_COMPONENT dev)
install(TARGETS udf RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT udf)
install(FILES ${UDF_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/udf COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${UDF_PACKAGE_udf}
  COMPONENT udf)
install(FILES ${PROJECT_SOURCE_DIR}/dist/udf.bash
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME udf COMPONENT udf)

# pkg-config prints paths as the .pc file spells them, so the file is
# written at install time with the prefix installed to: plain absolute
# paths under /usr and under any --prefix.
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/udf-dll.pc.in\" \"${PROJECT_BINARY_DIR}/pc/udf-dll.pc\" @ONLY)
  file(INSTALL \"${PROJECT_BINARY_DIR}/pc/udf-dll.pc\"
    DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\")"
  COMPONENT dev)
