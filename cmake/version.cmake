# One version number for everything: the project's. Code reads it from
# udf/version.h; Windows binaries carry it in their version resource.

# The ABI's number, behind the SONAMEs, the symbol version nodes, the
# runtime packages' names and the CMake package's compatibility. The rule:
# a release may add exports and keep its ABI number; removing or changing
# one gives a new number. Before 1.0 a minor release may do that (the
# number is MAJOR.MINOR), from 1.0 only a major one (MAJOR).
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(UDF_ABI_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  set(UDF_CMAKE_COMPATIBILITY SameMinorVersion)
else()
  set(UDF_ABI_VERSION ${PROJECT_VERSION_MAJOR})
  set(UDF_CMAKE_COMPATIBILITY SameMajorVersion)
endif()
set(UDF_DLL_VERSION_NODE UDF_DLL_${UDF_ABI_VERSION})
set(UDFRT_VERSION_NODE UDFRT_${UDF_ABI_VERSION})
# udf/version.h also names the library's file, as the UDF-DLL target makes
# it: known only at generation time, like the resources' file names.
if(WIN32)
  set(UDF_LIBRARY_FILE "$<TARGET_FILE_NAME:UDF-DLL>")
else()
  set(UDF_LIBRARY_FILE "$<TARGET_SONAME_FILE_NAME:UDF-DLL>")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${PROJECT_BINARY_DIR}/version.h.in @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/include/udf/version.h
  INPUT ${PROJECT_BINARY_DIR}/version.h.in)

# udf_version_resource(TARGET DESCRIPTION): a VERSIONINFO resource in TARGET,
# naming its own file as the original file name.
function(udf_version_resource target description)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(UDF_RC_FILETYPE 0x1L) # VFT_APP
  else()
    set(UDF_RC_FILETYPE 0x2L) # VFT_DLL
  endif()
  set(UDF_RC_TARGET ${target})
  set(UDF_RC_DESCRIPTION ${description})
  set(rc ${PROJECT_BINARY_DIR}/rc/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc}.in @ONLY)
  # The file name is known only at generation time.
  file(GENERATE OUTPUT ${rc} INPUT ${rc}.in)
  target_sources(${target} PRIVATE ${rc})
endfunction()
