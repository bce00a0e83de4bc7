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
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

namespace udf::host {

class Session;
struct Context;
// The library's date text for V: _Bytes2Date(UDF_GetHexaAndBits(V, .F.)).
std::string library_date_text(Session& s, uint32_t v);
// The loaded library has both functions: kGoOn, else the exit status after
// the message.
int check_date_functions(Context& ctx);

class PackedDateTexts {
 public:
  // decode(V): the library's date text for V.
  using Decode = std::function<std::string(uint32_t)>;
  explicit PackedDateTexts(Decode decode);

  // Writes the eight characters of V's text to out, when its text is known
  // to have eight; else false (use text()).
  bool text8(uint32_t v, char* out) const {
    if (v >= kSplit) {
      const uint32_t y = year_[v >> kLowBits];
      const uint32_t md = md_[v & kLowMask];
      if (y <= kIrregular || md <= kIrregular) return false;
      std::memcpy(out, &y, 4);
      std::memcpy(out + 4, &md, 4);
      return true;
    }
    const uint64_t t = low_[v];
    if (t <= kIrregular) return false;
    std::memcpy(out, &t, 8);
    return true;
  }

  // The text for V (0 to 2^24 - 1), asking the library when it must; valid
  // until the next call.
  std::string_view text(uint32_t v);

  // How many times the library was asked.
  [[nodiscard]] uint64_t library_calls() const { return calls_; }

 private:
  static constexpr uint32_t kSplit = 0x10000;
  static constexpr uint32_t kLowBits = 10;
  static constexpr uint32_t kLowMask = (1U << kLowBits) - 1;
  static constexpr uint32_t kFlagBit = 0x10000;
  // Texts are stored as their bytes in a word; digits are never 0 or 1.
  static constexpr uint32_t kUnknown = 0;
  static constexpr uint32_t kIrregular = 1;
  static_assert(kUnknown == 0, "tables start as calloc's zeros");

  std::string ask(uint32_t v);

  Decode decode_;
  uint64_t calls_ = 0;
  // n words, all kUnknown, from calloc: it hands over fresh pages as they
  // are, so a table's unused pages (most of them) are never touched.
  template <class T>
  class Table {
   public:
    explicit Table(std::size_t n) : words_(static_cast<T*>(std::calloc(n, sizeof(T)))) {
      if (!words_) throw std::bad_alloc();
    }
    T& operator[](std::size_t i) { return words_.get()[i]; }
    const T& operator[](std::size_t i) const { return words_.get()[i]; }

   private:
    struct Free {
      void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T[], Free> words_;
  };

  Table<uint32_t> year_;  // by V >> 10: the first four characters
  Table<uint32_t> md_;    // by V & 0x3FF: the last four characters
  Table<uint64_t> low_;   // by V below 65536: all eight
  std::unordered_map<uint32_t, std::string> irregular_;
  std::array<char, 8> buf_{};
};

}  // namespace udf::host
