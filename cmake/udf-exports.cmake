# The export table in frame/exports.hpp is the one list of UDF-DLL's names;
# the Windows module-definition file and the export check read it from there.

# Sets out_var to the exported names of the kExports table in header, in
# table order. Each must be declared in udf_header, so a table this parser
# misreads stops the build instead of shipping a wrong export list.
function(udf_export_names header udf_header out_var)
  file(READ "${header}" text)
  string(FIND "${text}" "kExports =" begin)
  if(begin EQUAL -1)
    message(FATAL_ERROR "${header}: no kExports table")
  endif()
  string(SUBSTRING "${text}" ${begin} -1 text)
  string(FIND "${text}" "});" end)
  string(SUBSTRING "${text}" 0 ${end} text)
  string(REGEX MATCHALL "{\"[A-Za-z_][A-Za-z0-9_]*\"," entries "${text}")
  file(READ "${udf_header}" declarations)
  set(names "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^{\"([A-Za-z0-9_]+)\",$" "\\1" name "${entry}")
    if(NOT declarations MATCHES "UDF_CALL ${name}\\(")
      message(FATAL_ERROR "${header}: export ${name} is not declared in ${udf_header}")
    endif()
    list(APPEND names ${name})
  endforeach()
  if(names STREQUAL "")
    message(FATAL_ERROR "${header}: kExports lists no names")
  endif()
  set(${out_var} ${names} PARENT_SCOPE)
endfunction()

# Writes the module-definition file: every name exported as it is spelt
# (cdecl adds no decoration to a name that a .def file lists).
function(udf_write_def_file header udf_header template out)
  udf_export_names("${header}" "${udf_header}" names)
  set(UDF_DEF_EXPORTS "")
  foreach(name IN LISTS names)
    string(APPEND UDF_DEF_EXPORTS "  ${name}\n")
  endforeach()
  configure_file("${template}" "${out}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${header}" "${udf_header}")
endfunction()
