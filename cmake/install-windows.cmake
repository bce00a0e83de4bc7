# The zip is what goes into the application's folder: the binaries at its
# top, beside each other, as the loader looks for them. Beside them, what a
# Windows program links against: MinGW's import libraries, the .def files
# MSVC's `lib /def:` makes its own from, the headers, and a CMake package
# (CMAKE_PREFIX_PATH=<the unzipped folder>).
set(def_dir ${PROJECT_BINARY_DIR}/def)
foreach(dll udfrt UDF-DLL)
  target_link_options(${dll} PRIVATE -Wl,--output-def,${def_dir}/$<TARGET_FILE_BASE_NAME:${dll}>.def)
  install(FILES ${def_dir}/$<TARGET_FILE_BASE_NAME:${dll}>.def DESTINATION .)
endforeach()
file(MAKE_DIRECTORY ${def_dir})
install(TARGETS udfrt UDF-DLL EXPORT UDF-DLLTargets RUNTIME DESTINATION . ARCHIVE DESTINATION .)
install(TARGETS udf RUNTIME DESTINATION .)
install(FILES ${UDF_PUBLIC_HEADERS} DESTINATION include/udf)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/dist/INSTALL-Windows.txt DESTINATION . RENAME INSTALL.txt)
