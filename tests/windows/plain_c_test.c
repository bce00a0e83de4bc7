/* A host written in C as a Windows programmer writes one: the whole of
 * <windows.h> first, nothing switched off, then udf/udf.h; the library
 * loaded by name and one export called through GetProcAddress. */
#undef NORESOURCE
#undef NOMINMAX
#undef WIN32_LEAN_AND_MEAN
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "udf/udf.h"

typedef RtUsual(UDF_CALL *Char2HexFn)(RtStrView);

int main(void) {
  /* The system's resource type stays what <windows.h> made it. */
  const LPCSTR resource_type = RT_STRING;
  const RtStrView in = {"A", 1};
  HMODULE dll = LoadLibraryA(UDF_DLL_NAME);
  Char2HexFn char2hex = NULL;
  RtUsual result;
  int ok = 0;
  if (dll == NULL) {
    fprintf(stderr, "LoadLibrary(%s) failed, error %lu\n", UDF_DLL_NAME, GetLastError());
    return 1;
  }
  char2hex = (Char2HexFn)(void (*)(void))GetProcAddress(dll, "UDF_Char2Hex");
  if (char2hex == NULL || resource_type != MAKEINTRESOURCEA(6)) {
    fprintf(stderr, "UDF_Char2Hex not found, or RT_STRING is not the resource type\n");
    FreeLibrary(dll);
    return 1;
  }
  result = char2hex(in);
  ok = result.tag == RT_TAG_STRING && result.v.s.len == 2 && memcmp(result.v.s.ptr, "41", 2) == 0;
  if (!ok) fprintf(stderr, "UDF_Char2Hex(\"A\") gave tag %u\n", result.tag);
  rt_clear(&result);
  FreeLibrary(dll);
  return ok ? 0 : 1;
}
