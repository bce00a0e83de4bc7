#include "dbf/codepage.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

namespace dbf {
namespace {

struct DriverEntry {
  uint8_t byte;
  uint16_t code_page;
  std::string_view name;
};

// The bytes that dBASE, FoxPro and their heirs write, and what they mean.
constexpr DriverEntry kDrivers[] = {
    {0x01, 437, "U.S. MS-DOS"},
    {0x02, 850, "International MS-DOS"},
    {0x03, 1252, "Windows ANSI"},
    {0x04, 10000, "Standard Macintosh"},
    {0x08, 865, "Danish OEM"},
    {0x09, 437, "Dutch OEM"},
    {0x0A, 850, "Dutch OEM (secondary)"},
    {0x0B, 437, "Finnish OEM"},
    {0x0D, 437, "French OEM"},
    {0x0E, 850, "French OEM (secondary)"},
    {0x0F, 437, "German OEM"},
    {0x10, 850, "German OEM (secondary)"},
    {0x11, 437, "Italian OEM"},
    {0x12, 850, "Italian OEM (secondary)"},
    {0x13, 932, "Japanese Shift-JIS"},
    {0x14, 850, "Spanish OEM (secondary)"},
    {0x15, 437, "Swedish OEM"},
    {0x16, 850, "Swedish OEM (secondary)"},
    {0x17, 865, "Norwegian OEM"},
    {0x18, 437, "Spanish OEM"},
    {0x19, 437, "English OEM (Britain)"},
    {0x1A, 850, "English OEM (Britain) (secondary)"},
    {0x1B, 437, "English OEM (U.S.)"},
    {0x1C, 863, "French OEM (Canada)"},
    {0x1D, 850, "French OEM (secondary)"},
    {0x1F, 852, "Czech OEM"},
    {0x22, 852, "Hungarian OEM"},
    {0x23, 852, "Polish OEM"},
    {0x24, 860, "Portuguese OEM"},
    {0x25, 850, "Portuguese OEM (secondary)"},
    {0x26, 866, "Russian OEM"},
    {0x37, 850, "English OEM (U.S.) (secondary)"},
    {0x40, 852, "Romanian OEM"},
    {0x4D, 936, "Chinese GBK (PRC)"},
    {0x4E, 949, "Korean (ANSI/OEM)"},
    {0x4F, 950, "Chinese Big 5 (Taiwan)"},
    {0x50, 874, "Thai (ANSI/OEM)"},
    {0x57, 1252, "ANSI"},
    {0x58, 1252, "Western European ANSI"},
    {0x59, 1252, "Spanish ANSI"},
    {0x64, 852, "Eastern European MS-DOS"},
    {0x65, 866, "Russian MS-DOS"},
    {0x66, 865, "Nordic MS-DOS"},
    {0x67, 861, "Icelandic MS-DOS"},
    {0x6A, 737, "Greek MS-DOS (437G)"},
    {0x6B, 857, "Turkish MS-DOS"},
    {0x78, 950, "Traditional Chinese Windows"},
    {0x79, 949, "Korean Windows"},
    {0x7A, 936, "Chinese Simplified Windows"},
    {0x7B, 932, "Japanese Windows"},
    {0x7C, 874, "Thai Windows"},
    {0x7D, 1255, "Hebrew Windows"},
    {0x7E, 1256, "Arabic Windows"},
    {0x96, 10007, "Russian Macintosh"},
    {0x97, 10029, "Eastern European Macintosh"},
    {0x98, 10006, "Greek Macintosh"},
    {0xC8, 1250, "Eastern European Windows"},
    {0xC9, 1251, "Russian Windows"},
    {0xCA, 1254, "Turkish Windows"},
    {0xCB, 1253, "Greek Windows"},
};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

uint32_t digits(std::string_view s) noexcept {
  uint32_t n = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), n);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() ? n : 0;
}

}  // namespace

Driver language_driver(uint8_t byte) noexcept {
  for (const auto& d : kDrivers) {
    if (d.byte == byte) return {d.code_page, d.name};
  }
  return {};
}

uint32_t code_page_number(std::string_view name) noexcept {
  const std::string n = lower(name);
  static constexpr std::pair<std::string_view, uint32_t> kNamed[] = {
      {"mac_roman", 10000},  {"macintosh", 10000}, {"mac_cyrillic", 10007},
      {"mac_latin2", 10029}, {"mac_greek", 10006}, {"latin1", 28591},
      {"utf-8", 65001},      {"utf8", 65001},      {"ascii", 20127},
  };
  for (const auto& [alias, number] : kNamed) {
    if (n == alias) return number;
  }
  for (std::string_view prefix : {"cp", "windows-", "ibm", "x-mac-", "iso-8859-", "iso8859-"}) {
    if (n.starts_with(prefix)) {
      const uint32_t k = digits(std::string_view(n).substr(prefix.size()));
      return prefix.starts_with("iso") ? (k > 0 && k < 17 ? 28590 + k : 0) : k;
    }
  }
  return digits(n);
}

std::string table_code_page(uint8_t driver, std::string_view name) {
  if (!name.empty()) return std::string(name);
  const uint16_t cp = language_driver(driver).code_page;
  return std::to_string(cp == 0 ? 437 : cp);
}

TextDecoder::~TextDecoder() = default;

TextDecoder TextDecoder::raw() {
  TextDecoder d;
  d.raw_ = true;
  d.by_byte_ = true;
  d.ascii_same_ = true;
  for (int b = 0; b < 256; ++b) {
    d.map_[b][0] = static_cast<char>(b);
    d.map_len_[b] = 1;
  }
  return d;
}

std::optional<TextDecoder> TextDecoder::open(std::string_view name) {
  TextDecoder d;
  d.converter_ = os::open_converter(name, code_page_number(name));
  if (!d.converter_) return std::nullopt;
  if (!os::single_byte(*d.converter_)) return d;
  std::string one;
  for (int b = 0; b < 256; ++b) {
    one.clear();
    const char c = static_cast<char>(b);
    os::to_utf8(*d.converter_, std::string_view(&c, 1), one);
    if (one.size() > 4) return d;  // not one character a byte after all
    std::copy(one.begin(), one.end(), d.map_[b].begin());
    d.map_len_[b] = static_cast<uint8_t>(one.size());
  }
  d.by_byte_ = true;
  d.ascii_same_ = true;
  for (int b = 0; b < 0x80; ++b) {
    d.ascii_same_ = d.ascii_same_ && d.map_len_[b] == 1 && d.map_[b][0] == static_cast<char>(b);
  }
  return d;
}

void TextDecoder::append(std::string_view bytes, std::string& out) const {
  if (!by_byte_) {
    os::to_utf8(*converter_, bytes, out);
    return;
  }
  // Runs of ASCII go in one piece: most text is ASCII in every code page.
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80 && ascii_same_) continue;
    out.append(bytes.data() + start, i - start);
    out.append(map_[b].data(), map_len_[b]);
    start = i + 1;
  }
  out.append(bytes.data() + start, bytes.size() - start);
}

}  // namespace dbf
