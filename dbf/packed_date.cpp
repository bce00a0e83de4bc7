#include "dbf/packed_date.hpp"

namespace dbf {
namespace {

constexpr auto kPairs = [] {
  std::array<std::array<char, 2>, 100> t{};
  for (std::size_t i = 0; i < t.size(); ++i) {
    t[i] = {static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)};
  }
  return t;
}();

// Two digits of n, n below 100.
inline void put2(char* out, uint32_t n) noexcept { std::memcpy(out, kPairs[n].data(), 2); }

}  // namespace

std::size_t date_text(Date d, char out[kMaxDateText]) noexcept {
  put2(out, (d.year / 100) % 100);
  put2(out + 2, d.year % 100);
  put2(out + 4, d.month % 100);
  if (d.day < 100) {
    put2(out + 6, d.day);
    return 8;
  }
  out[6] = static_cast<char>('0' + (d.day / 100) % 10);
  put2(out + 7, d.day % 100);
  return 9;
}

constexpr std::array<std::array<char, 4>, 8192> kYearTexts = [] {
  std::array<std::array<char, 4>, 8192> t{};
  for (uint32_t i = 0; i < t.size(); ++i) {
    const uint32_t low = i & ((i & 0x40U) != 0 ? 0x3FU : 0x1FU);
    const uint32_t year = ((i >> 7) & 0x3FU) << 6 | low;
    t[i] = {kPairs[year / 100][0], kPairs[year / 100][1], kPairs[year % 100][0],
            kPairs[year % 100][1]};
  }
  return t;
}();

constexpr std::array<std::array<char, 4>, 1024> kMonthDayTexts = [] {
  std::array<std::array<char, 4>, 1024> t{};
  for (uint32_t i = 0; i < t.size(); ++i) {
    const uint32_t month = ((i >> 8) & 3U) << 2 | ((i >> 5) & 3U);
    const uint32_t day = i & 0x1FU;
    t[i] = {kPairs[month][0], kPairs[month][1], kPairs[day][0], kPairs[day][1]};
  }
  return t;
}();

void short_packed_to_text(uint32_t v, char out[8]) noexcept {
  const Date d = decode_packed(v);
  put2(out, d.year / 100);
  put2(out + 2, d.year % 100);
  put2(out + 4, d.month);
  put2(out + 6, d.day);
}

}  // namespace dbf
