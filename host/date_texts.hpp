// Date texts of packed three-byte values, as the library decodes them
// (_Bytes2Date of UDF_GetHexaAndBits(V, .F.)), asked of the library as few
// times as the decoding's layout allows.
//
// For V of 65536 and above the text is four year digits from bits 23..10
// and four month and day digits from bits 9..0, fields of disjoint bits.
// So the library is asked once per distinct V >> 10 (the year, with the
// month and day bits clear) and once per distinct V & 0x3FF (month and day,
// with only the flag bit set above them): at most 16384 + 1024 calls for
// any table. Below 65536 the bit string is short and follows rules of its
// own, so each such V is asked for itself (at most 65536 calls). A text
// that is not eight characters, which the decoding never gives for three
// bytes, is asked for and kept per V, so even then the output is the
// library's own text.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace udf::host {

class PackedDateTexts {
 public:
  // decode(V): the library's date text for V.
  using Decode = std::function<std::string(uint32_t)>;
  explicit PackedDateTexts(Decode decode);

  // The text for V (0 to 2^24 - 1); valid until the next call.
  std::string_view text(uint32_t v) {
    if (v >= kSplit) {
      const uint32_t hi = v >> kLowBits;
      const uint32_t lo = v & kLowMask;
      if (year_state_[hi] == kKnown && md_state_[lo] == kKnown) {
        std::copy_n(year_[hi].data(), 4, buf_.data());
        std::copy_n(md_[lo].data(), 4, buf_.data() + 4);
        return {buf_.data(), 8};
      }
    } else if (low_state_[v] == kKnown) {
      return {low_[v].data(), 8};
    }
    return slow(v);
  }

  // How many times the library was asked.
  [[nodiscard]] uint64_t library_calls() const { return calls_; }

 private:
  static constexpr uint32_t kSplit = 0x10000;
  static constexpr uint32_t kLowBits = 10;
  static constexpr uint32_t kLowMask = (1U << kLowBits) - 1;
  static constexpr uint32_t kFlagBit = 0x10000;
  enum : uint8_t { kUnknown = 0, kKnown = 1, kIrregular = 2 };

  std::string_view slow(uint32_t v);
  std::string ask(uint32_t v);

  Decode decode_;
  uint64_t calls_ = 0;
  std::vector<std::array<char, 4>> year_;
  std::vector<uint8_t> year_state_;
  std::vector<std::array<char, 4>> md_;
  std::vector<uint8_t> md_state_;
  std::vector<std::array<char, 8>> low_;
  std::vector<uint8_t> low_state_;
  std::unordered_map<uint32_t, std::string> irregular_;
  std::array<char, 8> buf_{};
};

}  // namespace udf::host
