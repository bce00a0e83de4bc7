// Header fields are checked against each other and against the file size
// before anything in them is used.
#include "dbf/header.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace dbf {
namespace {

uint32_t u16_at(std::span<const uint8_t> b, std::size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8);
}
uint32_t u32_at(std::span<const uint8_t> b, std::size_t at) {
  return u16_at(b, at) | (u16_at(b, at + 2) << 16);
}

Field descriptor(std::span<const uint8_t> d, uint32_t offset) {
  std::size_t len = 0;
  while (len < 11 && d[len] != 0) ++len;
  std::string_view name(reinterpret_cast<const char*>(d.data()), len);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  Field f;
  f.name = std::string(name);
  f.type = static_cast<char>(d[11]);
  f.width = d[16];
  f.decimals = d[17];
  f.offset = offset;
  return f;
}

}  // namespace

std::string parse_header(std::span<const uint8_t> bytes, uint64_t file_size, Header& out) {
  out = Header{};
  if (bytes.size() < kFixedHeaderSize) return "the file is shorter than a table header";
  out.version = bytes[0];
  out.year = bytes[1];
  out.month = bytes[2];
  out.day = bytes[3];
  out.records = u32_at(bytes, 4);
  out.header_size = u16_at(bytes, 8);
  out.record_size = u16_at(bytes, 10);
  out.language_driver = bytes[29];
  if (out.header_size <= kFixedHeaderSize) return "the header size is too small for a table";
  if (file_size < out.header_size || bytes.size() < out.header_size) {
    return "the file is shorter than its header size";
  }
  uint32_t offset = 1;
  bool terminated = false;
  for (std::size_t at = kFixedHeaderSize; at < out.header_size; at += kDescriptorSize) {
    if (bytes[at] == kTerminator) {
      terminated = true;
      break;
    }
    if (at + kDescriptorSize > out.header_size) break;
    out.fields.push_back(descriptor(bytes.subspan(at, kDescriptorSize), offset));
    offset += out.fields.back().width;
  }
  if (!terminated) return "no field terminator within the header";
  if (out.record_size != offset) return "the record size does not match the field widths";
  return {};
}

std::string_view dialect_name(uint8_t version) noexcept {
  static constexpr std::array<std::pair<uint8_t, std::string_view>, 16> kNames{{
      {0x02, "FoxBASE"},
      {0x03, "dBASE III, no memo"},
      {0x04, "dBASE IV or 5, no memo"},
      {0x05, "dBASE 5, no memo"},
      {0x30, "Visual FoxPro"},
      {0x31, "Visual FoxPro, with autoincrement"},
      {0x32, "Visual FoxPro, with varchar or varbinary"},
      {0x43, "dBASE IV SQL table, no memo"},
      {0x63, "dBASE IV SQL system file, no memo"},
      {0x7B, "dBASE IV, with memo"},
      {0x83, "dBASE III, with memo"},
      {0x8B, "dBASE IV, with memo"},
      {0x8E, "dBASE IV, with SQL table"},
      {0xCB, "dBASE IV SQL table, with memo"},
      {0xF5, "FoxPro 2, with memo"},
      {0xFB, "FoxBASE, with memo"},
  }};
  const auto* it = std::find_if(kNames.begin(), kNames.end(),
                                [version](const auto& e) { return e.first == version; });
  return it == kNames.end() ? std::string_view("unknown") : it->second;
}

std::string last_update(const Header& h) {
  char text[16];
  const int year = h.year < 80 ? 2000 + h.year : 1900 + h.year;
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", year, unsigned{h.month}, unsigned{h.day});
  return text;
}

Extent extent(const Header& h, uint64_t file_size) noexcept {
  Extent e;
  e.implied_size = uint64_t{h.header_size} + uint64_t{h.records} * h.record_size;
  const uint64_t room = file_size > h.header_size ? file_size - h.header_size : 0;
  const uint64_t fit = h.record_size == 0 ? 0 : room / h.record_size;
  e.whole_records = static_cast<uint32_t>(std::min<uint64_t>(fit, h.records));
  return e;
}

}  // namespace dbf
