# The Windows binaries on disk, read by the cross tools on the build machine:
# no Windows program runs, so every machine checks them.
if(NOT WIN32)
  return()
endif()
find_program(UDF_FILE_COMMAND file REQUIRED)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(udf_pe_kind "^PE32\\+ executable \\(DLL\\).*x86-64")
else()
  set(udf_pe_kind "^PE32 executable \\(DLL\\).*Intel 80386")
endif()
add_test(NAME windows_dll_export_table
  COMMAND ${CMAKE_COMMAND}
    -DOBJDUMP=${CMAKE_OBJDUMP}
    -DFILE_COMMAND=${UDF_FILE_COMMAND}
    -DPE_KIND=${udf_pe_kind}
    -DDLL=$<TARGET_FILE:UDF-DLL>
    -DRUNTIME=$<TARGET_FILE:udfrt>
    -DHOST=$<TARGET_FILE:udf>
    -DEXPORT_LIST=${UDF_EXPORT_LIST}
    -DUDF_HEADER=${PROJECT_SOURCE_DIR}/include/udf/udf.h
    -P ${CMAKE_CURRENT_LIST_DIR}/check_dll.cmake)
