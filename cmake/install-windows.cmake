# The zip is what goes into the application's folder: the binaries at its
# top, beside each other, as the loader looks for them.
install(TARGETS udfrt UDF-DLL udf
  RUNTIME DESTINATION .
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} EXCLUDE_FROM_ALL)
install(FILES ${UDF_PUBLIC_HEADERS} DESTINATION include/udf)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/dist/INSTALL-Windows.txt DESTINATION . RENAME INSTALL.txt)
