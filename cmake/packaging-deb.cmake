# One .deb for each install component (their names are install-linux.cmake's),
# each with its copyright and changelog, its libraries' packages from
# dpkg-shlibdeps and the exact version of each sibling it needs (they are
# built together).
get_cmake_property(components COMPONENTS)
if("Unspecified" IN_LIST components)
  message(FATAL_ERROR "An install rule names no COMPONENT: each installed file goes into one package")
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL ${components})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The .pc file's install code must see /usr, not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our libraries are in the build, not yet in a package dpkg knows.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/bin)
# shlibs files for the library packages: a program built against this
# version needs at least this version. Their ldconfig trigger:
# deb-triggers.cmake.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb-triggers.cmake)

# The changelog's top entry is this version.
file(STRINGS ${PROJECT_SOURCE_DIR}/dist/changelog top LIMIT_COUNT 1)
if(NOT top MATCHES "^udf-dll \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "dist/changelog: its top entry is not ${PROJECT_VERSION}: ${top}")
endif()
set(doc ${PROJECT_BINARY_DIR}/deb-doc)
file(MAKE_DIRECTORY ${doc})
execute_process(COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/dist/changelog
  OUTPUT_FILE ${doc}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
# copyright in Debian's machine-readable form, the licence from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(REGEX REPLACE "^.*(Permission is hereby)" "\\1" license "${license}")
string(STRIP "${license}" license)
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " UDF_LICENSE_TEXT " ${license}")
configure_file(${PROJECT_SOURCE_DIR}/dist/copyright.in ${doc}/copyright @ONLY)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/dist/changelog ${PROJECT_SOURCE_DIR}/LICENSE)

set(runtime_dep "${UDF_PACKAGE_runtime} (= ${PROJECT_VERSION})")
set(library_dep "${UDF_PACKAGE_library} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "runtime shared by UDF-DLL and its host
The shared library of the runtime that UDF-DLL's functions and the program
that loads them share: values, settings, the error handler and work areas
over DBF tables.")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "${runtime_dep}")
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "user-defined functions for DBF tables
UDF-DLL is a library of fifteen functions that show raw DBF table contents
in readable form: numbers and strings as hex digits or bit strings, packed
dates as text, memo texts from DBV files.")
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${runtime_dep}, ${library_dep}")
set(CPACK_DEBIAN_DEV_DESCRIPTION "user-defined functions for DBF tables (development files)
The C headers of UDF-DLL and its runtime, the links to their shared
libraries, a CMake package (find_package(UDF-DLL)) and a pkg-config file
(udf-dll).")
set(CPACK_DEBIAN_UDF_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_UDF_PACKAGE_DEPENDS "${runtime_dep}, ${library_dep}")
# udf opens these when an export loads into SQLite, PostgreSQL or MariaDB, not at
# start (db/client_library.hpp): dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_UDF_PACKAGE_RECOMMENDS "libpq5, libsqlite3-0, libmariadb3")
set(CPACK_DEBIAN_UDF_DESCRIPTION "use UDF-DLL's functions on DBF tables from the command line
udf loads UDF-DLL as its host application does and calls its functions on
tables: it shows a table's structure and records, exports them as CSV,
JSON, SQL scripts, SQLite files or straight into PostgreSQL, decodes packed
dates and memo texts, and runs a small shell.")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "${UDF_PYTHON_DEPENDS}, ${runtime_dep}, ${library_dep}")
# udfdll.to_dask imports Dask when it is called, not before.
set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "python3-dask, python3-distributed")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "DBF tables into pandas DataFrames (Python 3 module)
The udfdll module reads DBF tables, their memos and packed dates straight
into pandas DataFrames, whole or in chunks, from paths or file objects,
many tables as one Dask DataFrame, describes a table as udf struct does,
and calls UDF-DLL's functions from Python 3.")

foreach(c IN LISTS components)
  string(TOUPPER ${c} C)
  set(CPACK_DEBIAN_${C}_PACKAGE_NAME ${UDF_PACKAGE_${c}})
  install(FILES ${doc}/copyright ${doc}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${UDF_PACKAGE_${c}} COMPONENT ${c})
endforeach()
