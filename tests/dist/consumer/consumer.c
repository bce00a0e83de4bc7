/* Calls one export and prints its result: "00FF" and the version. */
#include <stdio.h>
#include <udf/udf.h>
#include <udf/version.h>

int main(void) {
  const RtStrView bytes = {"\x00\xFF", 2};
  RtUsual hex = UDF_Char2Hex(bytes);
  const RtStrView text = rt_as_string(&hex);
  printf("%.*s %s\n", (int)text.len, text.ptr, UDF_DLL_VERSION);
  rt_clear(&hex);
  return 0;
}
