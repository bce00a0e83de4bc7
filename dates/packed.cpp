#include "dates/packed.hpp"

#include <algorithm>
#include <cstring>

namespace udf::dates {
namespace {

// Eight characters of a text, little-endian, so that all eight are classified
// at once.
inline uint64_t load8(const char* p) noexcept {
  uint64_t x = 0;
  for (int i = 7; i >= 0; --i) x = x << 8 | static_cast<uint8_t>(p[i]);
  return x;
}

// One bit per character, first character highest: 1 for "1", 0 for anything
// else.
inline uint32_t ones8(const char* p) noexcept {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  const uint64_t y = load8(p) ^ 0x3131313131313131ULL;  // zero bytes where "1"
  const uint64_t zero = ~(((y & kLow7) + kLow7) | y | kLow7);
  // Byte i's high bit lands on bit 63 - i; no two partial products meet.
  return static_cast<uint32_t>(((zero >> 7) * 0x8040201008040201ULL) >> 56);
}

// The steps on a text of any length, done on positions rather than on
// copies. C is the text from its 10th character on; D is C after the flag
// rule (a "0" at C's 7th character zeroes, or appends, its 8th) and after
// dropping C's 16th and 7th characters, so D's j-th character (from 0) is
// C's j, j + 1 or j + 2.
Date bits_to_date_any(std::string_view t) noexcept {
  if (t.size() < 10) return {};
  const std::string_view c = t.substr(9);
  const std::size_t m = c.size();
  const bool flag_zero = m >= 7 && c[6] == '0';
  const std::size_t m2 = (m == 7 && flag_zero) ? 8 : m;
  const std::size_t len = m2 < 7 ? m2 : (m2 < 16 ? m2 - 1 : m2 - 2);
  const auto bit = [&](std::size_t j) -> uint32_t {
    const std::size_t k = j < 6 ? j : (j < 14 ? j + 1 : j + 2);
    if (k == 7 && flag_zero) return 0;
    return c[k] == '1' ? 1U : 0U;
  };
  const auto read = [&](std::size_t from, std::size_t to) {
    uint32_t v = 0;
    for (std::size_t j = from; j < to; ++j) v = v << 1 | bit(j);
    return v;
  };
  // A day group beyond 8 characters keeps its low 8 bits.
  const std::size_t day_from = len > 24 ? len - 8 : 16;
  return {read(0, std::min<std::size_t>(len, 12)), read(12, std::min<std::size_t>(len, 16)),
          read(day_from, len)};
}

}  // namespace

Date bits_to_date(std::string_view bits) noexcept {
  if (bits.size() != 32) return bits_to_date_any(bits);
  // The common case, the 32 characters of a date whose first byte is set:
  // a 32-bit word in three steps, then the same fields as decode_packed.
  const char* p = bits.data();
  const uint32_t w = ones8(p) << 24 | ones8(p + 8) << 16 | ones8(p + 16) << 8 | ones8(p + 24);
  const bool flag_zero = p[15] == '0';
  const uint32_t low = (w >> 10) & (flag_zero ? 0x1FU : 0x3FU);
  return {((w >> 17) & 0x3FU) << 6 | low, ((w >> 8) & 3U) << 2 | ((w >> 5) & 3U), w & 0x1FU};
}

std::size_t atad_text(int32_t yyyymmdd, char out[kMaxAtadText]) noexcept {
  const int64_t r = 100000000LL - yyyymmdd;
  uint64_t u = r < 0 ? static_cast<uint64_t>(-r) : static_cast<uint64_t>(r);
  char digits[kMaxAtadText];
  std::size_t n = 0;
  do {
    digits[kMaxAtadText - 1 - n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (r < 0) digits[kMaxAtadText - 1 - n++] = '-';
  const std::size_t size = std::max<std::size_t>(n, 9);
  std::memset(out, ' ', size - n);
  std::memcpy(out + (size - n), digits + (kMaxAtadText - n), n);
  return size;
}

}  // namespace udf::dates
