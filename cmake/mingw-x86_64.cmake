# Cross build for 64-bit Windows: a DLL for 64-bit hosts, and the target whose
# tests run on machines that refuse 32-bit programs (64-bit Wine runs there).
set(UDF_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(UDF_WINE_ARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
