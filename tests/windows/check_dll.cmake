# UDF-DLL.dll on disk: a 32-bit x86 PE DLL that exports exactly the names of
# the export table, undecorated, and needs no DLL of the compiler's.
#   cmake -DOBJDUMP=... -DFILE_COMMAND=... -DDLL=... -DRUNTIME=... -DHOST=...
#         -DEXPORTS_HEADER=... -DUDF_HEADER=... -P check_dll.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/udf-exports.cmake)

set(failures "")

execute_process(COMMAND ${FILE_COMMAND} -b ${DLL} OUTPUT_VARIABLE kind RESULT_VARIABLE rc)
string(STRIP "${kind}" kind)
if(NOT rc EQUAL 0 OR NOT kind MATCHES "^PE32 executable \\(DLL\\)" OR NOT kind MATCHES "Intel 80386")
  list(APPEND failures "file says '${kind}', not a PE32 DLL for Intel 80386")
endif()

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed (${rc})")
endif()

# The export names: the lines "[   n] name" of the name pointer table.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
if(at EQUAL -1)
  list(APPEND failures "no export name table in ${DLL}")
  set(exported "")
else()
  string(SUBSTRING "${dump}" ${at} -1 table)
  string(REGEX REPLACE "\n\n.*" "" table "${table}")
  string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [^\n]+" rows "${table}")
  set(exported "")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^\n\t\\[ *[0-9]+\\] " "" name "${row}")
    list(APPEND exported "${name}")
  endforeach()
endif()

udf_export_names(${EXPORTS_HEADER} ${UDF_HEADER} expected)
list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${exported})
  set(extra ${exported})
  list(REMOVE_ITEM extra ${expected})
  list(APPEND failures "exports differ from the table: missing [${missing}], extra [${extra}]")
endif()

# Statically linked: the DLL, the runtime and the host import only system
# DLLs and each other, none of the compiler's.
foreach(binary IN ITEMS ${DLL} ${RUNTIME} ${HOST})
  if(binary STREQUAL "${DLL}")
    set(imports_of "${dump}")
  else()
    execute_process(COMMAND ${OBJDUMP} -p ${binary} OUTPUT_VARIABLE imports_of)
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${imports_of}")
  foreach(entry IN LISTS imports)
    string(REPLACE "DLL Name: " "" dll "${entry}")
    if(dll MATCHES "^(libgcc|libstdc|libwinpthread)")
      get_filename_component(name ${binary} NAME)
      list(APPEND failures "${name} imports ${dll}: the compiler's runtime must be linked in")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "${DLL}:\n  ${text}")
endif()
list(LENGTH exported n)
list(JOIN exported " " names)
message(STATUS "${kind}; ${n} exports: ${names}")
