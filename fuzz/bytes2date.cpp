// _Bytes2Date on any text: a STRING of eight digits or more, never a read
// past the input.
#include "fuzz/fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::start();
  const udf::rt::Value bits(udf::rt::string_result(fuzz::bytes(data, size)));
  const std::string text = fuzz::text_of(_Bytes2Date(1, bits.ptr()));
  FUZZ_CHECK(text.size() >= 8);
  return 0;
}
