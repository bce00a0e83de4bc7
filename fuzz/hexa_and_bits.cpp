// UDF_GetHexaAndBits on a value built from the input: the first byte picks
// the type and lHexa, the rest gives the value.
#include <cstring>

#include "fuzz/fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::start();
  if (size == 0) return 0;
  const uint8_t pick = data[0];
  const std::string_view rest = fuzz::bytes(data + 1, size - 1);
  const int hexa = pick & 1;
  udf::rt::Value value;
  switch ((pick >> 1) % 6) {
    case 0: {
      int32_t l = 0;
      std::memcpy(&l, rest.data(), std::min<std::size_t>(sizeof l, rest.size()));
      value = udf::rt::Value(rt_long(l));
      break;
    }
    case 1: {
      double f = 0;
      std::memcpy(&f, rest.data(), std::min<std::size_t>(sizeof f, rest.size()));
      const int32_t decimals = rest.size() > 8 ? static_cast<int8_t>(rest[8]) : 0;
      value = udf::rt::Value(rt_float(f, decimals));
      break;
    }
    case 2:
      value = udf::rt::Value(udf::rt::string_result(rest));
      break;
    case 3:
      value = udf::rt::Value(rt_logic(rest.empty() ? 0 : rest[0]));
      break;
    case 4:
      value = udf::rt::Value(
          rt_date(rest.size() >= 4 ? static_cast<int32_t>(rest[0] | rest[1] << 8) : 0));
      break;
    default:
      break;  // NIL
  }
  const std::string text = fuzz::text_of(UDF_GetHexaAndBits(value.ptr(), hexa));
  for (const char c : text) {
    FUZZ_CHECK(hexa ? ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) : (c == '0' || c == '1'));
  }
  FUZZ_CHECK(text.size() % (hexa ? 2 : 8) == 0);
  return 0;
}
