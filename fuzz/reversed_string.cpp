// UDF_GetReversedString: the bytes in reverse order, zero bytes included.
#include <algorithm>

#include "fuzz/fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::start();
  const std::string_view in = fuzz::bytes(data, size);
  const std::string text = fuzz::text_of(UDF_GetReversedString(fuzz::view(in)));
  FUZZ_CHECK(text.size() == size && std::equal(text.rbegin(), text.rend(), in.begin()));
  return 0;
}
