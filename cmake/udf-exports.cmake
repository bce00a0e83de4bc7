# udf/exports.inc is the one list of UDF-DLL's exports. The linker's
# version script and the Windows module-definition file are written from it
# at build time, and udf/udf.h must declare exactly its names.
#
# As a script it writes both files:
#   cmake -DEXPORT_LIST=... -DUDF_HEADER=... -DVERSION_SCRIPT=... -DDEF_FILE=...
#         -DVERSION_NODE=... -P udf-exports.cmake

# Sets out_var to the names of the list, in list order, after checking that
# udf_header declares each of them and no other export.
function(udf_export_names list udf_header out_var)
  file(STRINGS "${list}" lines REGEX "^UDF_EXPORT\\(")
  set(names "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^UDF_EXPORT\\(([A-Za-z_][A-Za-z0-9_]*), *[0-9]+, *[A-Z]+\\)$")
      message(FATAL_ERROR "${list}: cannot read '${line}'")
    endif()
    list(APPEND names ${CMAKE_MATCH_1})
  endforeach()
  if(names STREQUAL "")
    message(FATAL_ERROR "${list}: no exports")
  endif()

  file(READ "${udf_header}" declarations)
  string(REGEX MATCHALL "UDF_CALL [A-Za-z_][A-Za-z0-9_]*\\(" declared "${declarations}")
  list(TRANSFORM declared REPLACE "^UDF_CALL (.*)\\($" "\\1")
  set(missing ${names})
  list(REMOVE_ITEM missing ${declared})
  set(extra ${declared})
  list(REMOVE_ITEM extra ${names})
  if(missing OR extra)
    message(FATAL_ERROR "${list} and ${udf_header} disagree: "
      "listed but not declared [${missing}], declared but not listed [${extra}]")
  endif()
  set(${out_var} ${names} PARENT_SCOPE)
endfunction()

# Only when run as the script itself, not when check_dll.cmake includes it.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  udf_export_names("${EXPORT_LIST}" "${UDF_HEADER}" names)
  set(map "/* Written from udf/exports.inc: only the exports leave the library. */\n")
  string(APPEND map "${VERSION_NODE} {\n  global:\n")
  set(def "; Written from udf/exports.inc: UDF-DLL's exports, undecorated (cdecl adds\n")
  string(APPEND def "; nothing to a name that a .def file lists), and nothing else. No LIBRARY\n")
  string(APPEND def "; line: the linker names the DLL after the file it writes.\nEXPORTS\n")
  foreach(name IN LISTS names)
    string(APPEND map "    ${name};\n")
    string(APPEND def "  ${name}\n")
  endforeach()
  string(APPEND map "  local: *;\n};\n")
  file(WRITE "${VERSION_SCRIPT}" "${map}")
  file(WRITE "${DEF_FILE}" "${def}")
endif()
