# Puts the LIBRARY line the linker's --output-def leaves out before its
# exports, so that MSVC's `lib /def:` names the DLL whatever its output is:
#   cmake -DLINKER_DEF=... -DDLL=NAME.dll -DDEF=... -P def-library.cmake
file(READ "${LINKER_DEF}" exports)
file(WRITE "${DEF}" "LIBRARY \"${DLL}\"\n${exports}")
