#include "dbf/codepage.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include "dbf/layout.hpp"

namespace dbf {
namespace {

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
  for (const auto& d : kLanguageDrivers) {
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
  return std::to_string(cp == 0 ? kDefaultCodePage : cp);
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
