// InsertUnderscore: outer spaces gone, no space left inside.
#include "fuzz/fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::start();
  const udf::rt::Value text(udf::rt::string_result(fuzz::bytes(data, size)));
  const std::string out = fuzz::text_of(InsertUnderscore(1, text.ptr()));
  FUZZ_CHECK(out.find(' ') == std::string::npos);
  FUZZ_CHECK(out.size() <= size);
  return 0;
}
