// UnPackDate on any bytes.
#include "fuzz/fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::start();
  const udf::rt::Value packed(udf::rt::string_result(fuzz::bytes(data, size)));
  const std::string text = fuzz::text_of(UnPackDate(1, packed.ptr()));
  FUZZ_CHECK(text.size() >= 8);
  return 0;
}
