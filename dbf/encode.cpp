#include "dbf/encode.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "dbf/field_types.hpp"
#include "dbf/layout.hpp"
#include "dbf/memo_file.hpp"
#include "dbf/values.hpp"

namespace dbf {
namespace {

constexpr uint32_t kMaxPackedYear = 4095;
constexpr uint32_t kUtf8 = 65001;

template <class T>
void put_le(T v, std::span<uint8_t> to) noexcept {
  std::array<uint8_t, sizeof(T)> b{};
  std::memcpy(b.data(), &v, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(b.begin(), b.end());
  std::copy_n(b.begin(), std::min(b.size(), to.size()), to.begin());
}

// Right-aligned in the field, blanks before; false when it does not fit.
bool put_right(std::string_view text, std::span<uint8_t> to) noexcept {
  if (text.size() > to.size()) return false;
  const std::size_t pad = to.size() - text.size();
  std::fill_n(to.begin(), pad, ' ');
  std::copy(text.begin(), text.end(), to.begin() + static_cast<std::ptrdiff_t>(pad));
  return true;
}

// Days from 1970-01-01 to the civil date (H. Hinnant's days_from_civil).
int64_t days_from_civil(const Date& d) noexcept {
  const int64_t y = int64_t{d.year} - (d.month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t mp = (int64_t{d.month} + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5 + d.day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The next UTF-8 character of s from `at`, advancing it; U+FFFFFFFF for
// bytes that are no character (one byte taken).
char32_t next_char(std::string_view s, std::size_t& at) noexcept {
  const auto b = static_cast<unsigned char>(s[at]);
  const int n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (n == 0 || at + static_cast<std::size_t>(n) > s.size()) {
    ++at;
    return 0xFFFFFFFF;
  }
  char32_t c = n == 1 ? b : b & (0x7F >> n);
  for (int i = 1; i < n; ++i) {
    const auto k = static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    if ((k & 0xC0) != 0x80) {
      ++at;
      return 0xFFFFFFFF;
    }
    c = c << 6 | (k & 0x3F);
  }
  at += static_cast<std::size_t>(n);
  return c;
}

}  // namespace

std::string_view misfit_text(Misfit m) noexcept {
  switch (m) {
    case Misfit::None:
      return "fits";
    case Misfit::TooWide:
      return "does not fit the field's width";
    case Misfit::NotADate:
      return "is no date the field can hold";
    case Misfit::NotInCodePage:
      return "holds a character the code page lacks";
    case Misfit::NotANumber:
      return "is no number";
    case Misfit::NotATruth:
      return "is neither true nor false";
    case Misfit::NotText:
      return "holds control bytes, not text (name a pointer or date field with --dbv or --dates)";
  }
  return "does not fit";
}

void put_blank(const Field& f, std::span<uint8_t> to) noexcept {
  // The binary types are those of one width; so is Visual FoxPro's memo
  // pointer, a number of four bytes.
  const bool binary = type_info(f).width != 0 || (memo::is_memo_field(f) && f.width == 4);
  std::fill(to.begin(), to.end(), binary ? 0 : ' ');
}

Misfit put_text(std::string_view bytes, std::span<uint8_t> to) noexcept {
  if (bytes.size() > to.size()) return Misfit::TooWide;
  std::copy(bytes.begin(), bytes.end(), to.begin());
  std::fill(to.begin() + static_cast<std::ptrdiff_t>(bytes.size()), to.end(), ' ');
  return Misfit::None;
}

Misfit put_number(int64_t units, uint8_t scale, const Field& f, std::span<uint8_t> to) noexcept {
  if (scale > f.decimals) return Misfit::TooWide;
  // Units at the field's decimals; past 19 digits nothing fits a field.
  uint64_t mag = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  for (uint8_t s = scale; s < f.decimals; ++s) {
    if (mag > UINT64_MAX / 10) return Misfit::TooWide;
    mag *= 10;
  }
  char digits[32];
  char* end = digits + sizeof digits;
  char* p = end;
  // At least one digit before the point.
  for (uint32_t d = 0; d <= f.decimals || mag > 0; ++d) {
    if (f.decimals > 0 && d == f.decimals) *--p = '.';
    *--p = static_cast<char>('0' + mag % 10);
    mag /= 10;
    if (p - digits < 2) return Misfit::TooWide;
  }
  if (units < 0) *--p = '-';
  return put_right({p, static_cast<std::size_t>(end - p)}, to) ? Misfit::None : Misfit::TooWide;
}

Misfit put_date(const Date& d, std::span<uint8_t> to) noexcept {
  if (!calendar_date(d) || to.size() < 8) return Misfit::NotADate;
  char text[kMaxDateText];
  date_text(d, text);
  std::copy_n(text, 8, to.begin());
  std::fill(to.begin() + 8, to.end(), ' ');
  return Misfit::None;
}

void put_logical(bool truth, std::span<uint8_t> to) noexcept {
  std::fill(to.begin(), to.end(), ' ');
  if (!to.empty()) to[0] = truth ? 'T' : 'F';
}

void put_integer(int32_t v, std::span<uint8_t> to) noexcept { put_le(v, to); }
void put_double(double v, std::span<uint8_t> to) noexcept { put_le(v, to); }
void put_currency(int64_t units, std::span<uint8_t> to) noexcept { put_le(units, to); }

Misfit put_date_time(const Date& d, uint32_t ms, std::span<uint8_t> to) noexcept {
  if (!calendar_date(d) || ms >= 86400000U) return Misfit::NotADate;
  constexpr int64_t kJulianEpoch = 2440588;  // 1970-01-01
  put_le(static_cast<uint32_t>(days_from_civil(d) + kJulianEpoch), to.first(4));
  put_le(ms, to.subspan(4));
  return Misfit::None;
}

Misfit put_memo_block(uint32_t block, std::span<uint8_t> to) noexcept {
  if (to.size() == 4) {
    put_le(block, to);
    return Misfit::None;
  }
  if (block == 0) {
    std::fill(to.begin(), to.end(), ' ');
    return Misfit::None;
  }
  char text[10];
  const auto r = std::to_chars(text, text + sizeof text, block);
  return put_right({text, static_cast<std::size_t>(r.ptr - text)}, to) ? Misfit::None
                                                                       : Misfit::TooWide;
}

Misfit put_packed_date(const Date& d, std::span<uint8_t> to) noexcept {
  if (!calendar_date(d) || d.year > kMaxPackedYear || to.size() != 3) return Misfit::NotADate;
  const uint32_t v = encode_packed(d);
  to[0] = static_cast<uint8_t>(v >> 16);
  to[1] = static_cast<uint8_t>(v >> 8);
  to[2] = static_cast<uint8_t>(v);
  return Misfit::None;
}

uint8_t driver_for(uint32_t code_page) noexcept {
  for (const auto& d : kLanguageDrivers) {
    if (d.code_page == code_page) return d.byte;
  }
  return 0;
}

std::string cpg_text(uint32_t code_page) {
  return code_page == kUtf8 ? "UTF-8" : std::to_string(code_page);
}

std::optional<TextEncoder> TextEncoder::open(std::string_view name) {
  TextEncoder e;
  e.code_page_ = code_page_number(name);
  if (e.code_page_ == kUtf8) {
    e.utf8_ = true;
    return e;
  }
  const auto decoder = TextDecoder::open(name);
  if (e.code_page_ == 0 || !decoder || !decoder->byte_by_byte()) return std::nullopt;
  for (unsigned b = 0x80; b < 0x100; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    if (decoder->lacks(byte)) continue;
    const std::string_view text(decoder->mapped(byte), decoder->mapped_length(byte));
    std::size_t at = 0;
    const char32_t c = next_char(text, at);
    if (at == text.size()) e.bytes_.emplace(c, byte);  // the first byte of a character wins
  }
  return e;
}

bool TextEncoder::translation(const TextDecoder& from, std::array<int16_t, 256>& out) const {
  if (utf8_ || !from.byte_by_byte()) return false;
  std::string bytes;
  for (unsigned b = 0; b < out.size(); ++b) {
    const auto byte = static_cast<uint8_t>(b);
    bytes.clear();
    const bool lacked = from.lacks(byte) ||
                        append({from.mapped(byte), from.mapped_length(byte)}, bytes) > 0 ||
                        bytes.size() != 1;
    out[b] = lacked ? int16_t{-1} : static_cast<int16_t>(static_cast<uint8_t>(bytes[0]));
  }
  return true;
}

std::size_t TextEncoder::append(std::string_view utf8, std::string& out) const {
  std::size_t lacked = 0;
  std::size_t at = 0;
  while (at < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[at]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++at;
      continue;
    }
    const std::size_t from = at;
    const char32_t c = next_char(utf8, at);
    if (utf8_ && c != 0xFFFFFFFF) {
      out.append(utf8.substr(from, at - from));
      continue;
    }
    const auto it = bytes_.find(c);
    if (c == 0xFFFFFFFF || it == bytes_.end()) {
      out += '?';
      ++lacked;
    } else {
      out += static_cast<char>(it->second);
    }
  }
  return lacked;
}

}  // namespace dbf
