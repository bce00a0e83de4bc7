# UDF-DLL.dll on disk: a PE DLL of the target's kind (what `file` says
# matches PE_KIND) that exports exactly the names of the export table,
# undecorated; it, the runtime and udf.exe import only system DLLs.
#   cmake -DOBJDUMP=... -DFILE_COMMAND=... -DPE_KIND=regex -DDLL=... -DRUNTIME=...
#         -DHOST=... -DEXPORT_LIST=... -DUDF_HEADER=... -P check_dll.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/udf-exports.cmake)

set(failures "")

execute_process(COMMAND ${FILE_COMMAND} -b ${DLL} OUTPUT_VARIABLE kind RESULT_VARIABLE rc)
string(STRIP "${kind}" kind)
if(NOT rc EQUAL 0 OR NOT kind MATCHES "${PE_KIND}")
  list(APPEND failures "file says '${kind}', which does not match '${PE_KIND}'")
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

udf_export_names(${EXPORT_LIST} ${UDF_HEADER} expected)
list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${exported})
  set(extra ${exported})
  list(REMOVE_ITEM extra ${expected})
  list(APPEND failures "exports differ from the table: missing [${missing}], extra [${extra}]")
endif()

# Statically linked: the DLL, the runtime and the host import only the
# system's DLLs and the runtime, none of the compiler's nor anything a
# user's machine may lack.
set(system_dlls "^(kernel32|user32|advapi32|shell32|ole32|oleaut32|version|ntdll|msvcrt|ucrtbase|api-ms-win-.*)\\.dll$")
get_filename_component(runtime_dll ${RUNTIME} NAME)
foreach(binary IN ITEMS ${DLL} ${RUNTIME} ${HOST})
  if(binary STREQUAL "${DLL}")
    set(imports_of "${dump}")
  else()
    execute_process(COMMAND ${OBJDUMP} -p ${binary} OUTPUT_VARIABLE imports_of)
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${imports_of}")
  get_filename_component(name ${binary} NAME)
  foreach(entry IN LISTS imports)
    string(REPLACE "DLL Name: " "" dll "${entry}")
    string(TOLOWER "${dll}" lower)
    if(NOT lower MATCHES "${system_dlls}" AND NOT dll STREQUAL runtime_dll)
      list(APPEND failures "${name} imports ${dll}, which is neither a system DLL nor ${runtime_dll}")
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
