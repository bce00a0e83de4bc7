// Header fields are checked against each other and against the file size
// before anything in them is used.
#include "dbf/header.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace dbf {
namespace {

uint32_t u16_at(std::span<const uint8_t> b, std::size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8);
}
uint32_t u32_at(std::span<const uint8_t> b, std::size_t at) {
  return u16_at(b, at) | (u16_at(b, at + 2) << 16);
}

// Where the descriptors start and what each holds where.
struct Geometry {
  std::size_t first;
  std::size_t size;
  std::size_t name_bytes;
  std::size_t type;
  std::size_t width;
  std::size_t decimals;
  bool level7;
};
constexpr Geometry kClassic{
    kFixedHeaderSize,      kDescriptorSize,          kNameBytes, descriptor_at::kType,
    descriptor_at::kWidth, descriptor_at::kDecimals, false};
constexpr Geometry kLevel7{level7::kFixedHeaderSize,
                           level7::kDescriptorSize,
                           level7::kNameBytes,
                           level7::kType,
                           level7::kWidth,
                           level7::kDecimals,
                           true};

Field descriptor(std::span<const uint8_t> d, uint32_t offset, const Geometry& g) {
  std::size_t len = 0;
  while (len < g.name_bytes && d[len] != 0) ++len;
  std::string_view name(reinterpret_cast<const char*>(d.data()), len);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  Field f;
  f.name = std::string(name);
  f.type = static_cast<char>(d[g.type]);
  f.width = d[g.width];
  f.decimals = d[g.decimals];
  f.offset = offset;
  f.level7 = g.level7;
  return f;
}

bool ends_descriptors(std::span<const uint8_t> bytes, std::size_t at, uint32_t header_size) {
  return bytes[at] == kTerminator || (bytes[at] == kLineFeed && at + 1 == header_size);
}

HeaderFault descriptors(std::span<const uint8_t> bytes, const Geometry& g, Header& out) {
  out.fields.clear();
  uint32_t offset = 1;  // after the deletion flag
  bool terminated = false;
  for (std::size_t at = g.first; at < out.header_size; at += g.size) {
    if (ends_descriptors(bytes, at, out.header_size)) {
      terminated = true;
      break;
    }
    if (at + g.size > out.header_size) break;
    out.fields.push_back(descriptor(bytes.subspan(at, g.size), offset, g));
    offset += out.fields.back().width;
  }
  if (!terminated) return HeaderFault::NoTerminator;
  if (out.record_size != offset) return HeaderFault::RecordSizeMismatch;
  out.level7 = g.level7;
  return HeaderFault::None;
}

// Visual FoxPro's field flags, and each field's bits in the last system
// field of null flags; none past its width, as a spoilt header may have it.
void visual_foxpro_flags(std::span<const uint8_t> bytes, Header& out) {
  for (std::size_t i = 0; i < out.fields.size(); ++i) {
    out.fields[i].flags = bytes[kFixedHeaderSize + i * kDescriptorSize + descriptor_at::kFlags];
  }
  const auto nulls = std::find_if(out.fields.rbegin(), out.fields.rend(),
                                  [](const Field& f) { return f.is_null_flags(); });
  if (nulls == out.fields.rend()) return;
  auto next = static_cast<int32_t>(nulls->offset * 8);
  const auto end = static_cast<int32_t>((nulls->offset + nulls->width) * 8);
  const auto take = [&next, end] { return next < end ? next++ : -1; };
  for (Field& f : out.fields) {
    if (f.type == 'V' || f.type == 'Q') f.length_bit = take();
    if ((f.flags & field_flags::kNullable) != 0) f.null_bit = take();
  }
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
  out.level7 = false;
  if (bytes.size() < out.header_size) return HeaderFault::ShortHeader;
  // The version bits say level 7 may be; the layout says it is: 48-byte
  // descriptors ended by the terminator whose widths make the record size.
  // Older tables of the same bits have 32-byte ones, read as before.
  if ((out.version & 0x07) == level7::kVersionBits &&
      descriptors(bytes, kLevel7, out) == HeaderFault::None) {
    return HeaderFault::None;
  }
  const HeaderFault fault = descriptors(bytes, kClassic, out);
  if (fault == HeaderFault::None && is_visual_foxpro(out.version)) visual_foxpro_flags(bytes, out);
  return fault;
}

std::string parse_header(std::span<const uint8_t> bytes, uint64_t file_size, Header& out) {
  HeaderFault fault = parse_fixed_header(bytes, file_size, out);
  if (fault == HeaderFault::None) fault = parse_descriptors(bytes, out);
  return std::string(fault_text(fault));
}

std::string_view field_note(const Field& f) noexcept {
  if (f.is_null_flags()) return "null flags";
  return f.null_bit >= 0 ? "nullable" : "";
}

std::string type_text(char type) {
  const auto c = static_cast<unsigned char>(type);
  if (c > 0x20 && c < 0x7F) return std::string(1, type);
  char esc[8];
  std::snprintf(esc, sizeof esc, "\\x%02X", unsigned{c});
  return esc;
}

std::string_view dialect_name(uint8_t version) noexcept {
  const auto* it = std::find_if(kDialects.begin(), kDialects.end(),
                                [version](const Dialect& d) { return d.version == version; });
  return it == kDialects.end() ? std::string_view("unknown") : it->name;
}

std::string_view dialect_name(const Header& h) noexcept {
  return h.level7 && h.version == level7::kVersionBits ? level7::kDialect : dialect_name(h.version);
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
  const uint64_t start = h.records_start();
  const uint64_t room = file_size > start ? file_size - start : 0;
  const uint64_t fit = h.record_size == 0 ? 0 : room / h.record_size;
  e.whole_records = static_cast<uint32_t>(std::min<uint64_t>(fit, h.records));
  return e;
}

namespace {

// Whether the deletion flags from `at` on, one a record, are all sound.
bool sound_flags(std::span<const uint8_t> b, std::size_t at, uint32_t record_size) {
  std::size_t seen = 0;
  // Whole records only: an end-of-file byte is no flag.
  for (; at + record_size <= b.size() && seen < kFlagsChecked; at += record_size, ++seen) {
    if (b[at] != kLiveFlag && b[at] != kDeletedFlag) return false;
  }
  return seen > 0;
}

}  // namespace

Mended mend_header(Header& h, std::span<const uint8_t> first, uint64_t file_size, int last_byte) {
  Mended m;
  if (h.record_size == 0) return m;
  if (!first.empty() && first[0] == kLineFeed && !sound_flags(first, 0, h.record_size) &&
      sound_flags(first, 1, h.record_size)) {
    m.line_feed = true;
    h.skew = 1;
  }
  const uint64_t start = h.records_start();
  uint64_t room = file_size > start ? file_size - start : 0;
  if (room % h.record_size != 0 && last_byte == kEndOfFile) --room;
  if (h.records == 0 && room >= h.record_size && room % h.record_size == 0 &&
      room / h.record_size <= UINT32_MAX) {
    m.counted = true;
    m.whole = static_cast<uint32_t>(room / h.record_size);
    h.records = m.whole;
  }
  return m;
}

}  // namespace dbf
