# The zip is what goes into the application's folder: the binaries at its
# top, beside each other, as the loader looks for them. Beside them, what a
# Windows program links against: MinGW's import libraries, the .def files
# MSVC's `lib /def:` makes its own from, the headers, and a CMake package
# (CMAKE_PREFIX_PATH=<the unzipped folder>).
set(def_dir ${PROJECT_BINARY_DIR}/def)
file(MAKE_DIRECTORY ${def_dir}/linker)
set(def_files "")
foreach(dll udfrt UDF-DLL)
  # The DLL's name without .dll, as its PREFIX makes it.
  get_target_property(prefix ${dll} PREFIX)
  if(NOT prefix AND NOT prefix STREQUAL "")
    set(prefix ${CMAKE_SHARED_LIBRARY_PREFIX})
  endif()
  set(def ${prefix}${dll}.def)
  target_link_options(${dll} PRIVATE -Wl,--output-def,${def_dir}/linker/${def})
  add_custom_command(OUTPUT ${def_dir}/${def}
    COMMAND ${CMAKE_COMMAND} -DLINKER_DEF=${def_dir}/linker/${def} -DDLL=${prefix}${dll}.dll
      -DDEF=${def_dir}/${def} -P ${CMAKE_CURRENT_LIST_DIR}/def-library.cmake
    DEPENDS ${dll} ${CMAKE_CURRENT_LIST_DIR}/def-library.cmake
    VERBATIM)
  list(APPEND def_files ${def_dir}/${def})
  install(FILES ${def_dir}/${def} DESTINATION .)
endforeach()
add_custom_target(udf_def_files ALL DEPENDS ${def_files})
install(TARGETS udfrt UDF-DLL EXPORT UDF-DLLTargets RUNTIME DESTINATION . ARCHIVE DESTINATION .)
install(TARGETS udf RUNTIME DESTINATION .)
install(FILES ${UDF_PUBLIC_HEADERS} DESTINATION include/udf)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/dist/INSTALL-Windows.txt DESTINATION . RENAME INSTALL.txt)
