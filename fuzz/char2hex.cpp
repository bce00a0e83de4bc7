// UDF_Char2Hex: two upper-case hex digits per byte, whatever the bytes.
#include "fuzz/fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::start();
  const std::string text = fuzz::text_of(UDF_Char2Hex(fuzz::view(fuzz::bytes(data, size))));
  FUZZ_CHECK(text.size() == 2 * size);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < size; ++i) {
    FUZZ_CHECK(text[2 * i] == kDigits[data[i] >> 4] && text[2 * i + 1] == kDigits[data[i] & 15]);
  }
  return 0;
}
