// UDF_Hex2Dec: d1*16+d2 with each digit 0..15 or -1, so -17..255.
#include "fuzz/fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::start();
  const udf::rt::Value n(UDF_Hex2Dec(fuzz::view(fuzz::bytes(data, size))));
  FUZZ_CHECK(n.tag() == RT_TAG_LONG);
  const int32_t v = rt_as_long(n.ptr());
  FUZZ_CHECK(v >= -17 && v <= 255);
  return 0;
}
