// Header fields are checked against each other and against the file size
// before anything in them is used.
#include "dbf/header.hpp"

#include <algorithm>
#include <cstdio>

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
  while (len < kNameBytes && d[descriptor_at::kName + len] != 0) ++len;
  std::string_view name(reinterpret_cast<const char*>(d.data()) + descriptor_at::kName, len);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  Field f;
  f.name = std::string(name);
  f.type = static_cast<char>(d[descriptor_at::kType]);
  f.width = d[descriptor_at::kWidth];
  f.decimals = d[descriptor_at::kDecimals];
  f.offset = offset;
  return f;
}

}  // namespace

std::string_view fault_text(HeaderFault fault) noexcept {
  switch (fault) {
    case HeaderFault::None:
      return {};
    case HeaderFault::ShortFile:
      return "the file is shorter than a table header";
    case HeaderFault::HeaderSizeTooSmall:
      return "the header size is too small for a table";
    case HeaderFault::ShortHeader:
      return "the file is shorter than its header size";
    case HeaderFault::NoTerminator:
      return "no field terminator within the header";
    case HeaderFault::RecordSizeMismatch:
      return "the record size does not match the field widths";
  }
  return {};
}

HeaderFault parse_fixed_header(std::span<const uint8_t> bytes, uint64_t file_size, Header& out) {
  out = Header{};
  if (bytes.size() < kFixedHeaderSize || file_size < kFixedHeaderSize) {
    return HeaderFault::ShortFile;
  }
  out.version = bytes[header_at::kVersion];
  out.year = bytes[header_at::kYear];
  out.month = bytes[header_at::kMonth];
  out.day = bytes[header_at::kDay];
  out.records = u32_at(bytes, header_at::kRecords);
  out.header_size = u16_at(bytes, header_at::kHeaderSize);
  out.record_size = u16_at(bytes, header_at::kRecordSize);
  out.language_driver = bytes[header_at::kLanguageDriver];
  if (out.header_size <= kFixedHeaderSize) return HeaderFault::HeaderSizeTooSmall;
  if (file_size < out.header_size) return HeaderFault::ShortHeader;
  return HeaderFault::None;
}

HeaderFault parse_descriptors(std::span<const uint8_t> bytes, Header& out) {
  out.fields.clear();
  if (bytes.size() < out.header_size) return HeaderFault::ShortHeader;
  uint32_t offset = 1;  // after the deletion flag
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
  if (!terminated) return HeaderFault::NoTerminator;
  if (out.record_size != offset) return HeaderFault::RecordSizeMismatch;
  return HeaderFault::None;
}

std::string parse_header(std::span<const uint8_t> bytes, uint64_t file_size, Header& out) {
  HeaderFault fault = parse_fixed_header(bytes, file_size, out);
  if (fault == HeaderFault::None) fault = parse_descriptors(bytes, out);
  return std::string(fault_text(fault));
}

std::string_view dialect_name(uint8_t version) noexcept {
  const auto* it = std::find_if(kDialects.begin(), kDialects.end(),
                                [version](const Dialect& d) { return d.version == version; });
  return it == kDialects.end() ? std::string_view("unknown") : it->name;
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
