// DBF headers are checked field against field, and against the file size,
// before anything in them is used; a file that fails is no table.
#include "dbf.hpp"

#include <charconv>
#include <cmath>

#include "internal.hpp"

namespace udfrt {
namespace {

uint32_t u16_at(std::span<const uint8_t> b, std::size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8);
}
uint32_t u32_at(std::span<const uint8_t> b, std::size_t at) {
  return u16_at(b, at) | (u16_at(b, at + 2) << 16);
}

RtUsual number_value(std::string_view text, uint32_t decimals) {
  text = trim_blanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  if (!text.empty()) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || !std::isfinite(value)) value = 0.0;
  }
  if (decimals == 0 && value == std::trunc(value) && value >= -2147483648.0 &&
      value <= 2147483647.0) {
    return rt_long(static_cast<int32_t>(value));
  }
  return rt_float(value, static_cast<int32_t>(decimals));
}

RtUsual date_value(std::string_view text) {
  if (text.size() != 8) return rt_date(0);
  int32_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return rt_date(0);
    n = n * 10 + (c - '0');
  }
  return rt_date(n);
}

}  // namespace

std::string read_fixed_header(std::span<const uint8_t> fixed, uint64_t file_size, DbfHeader& out) {
  if (file_size < kDbfHeaderSize || fixed.size() < kDbfHeaderSize) {
    return "File shorter than a table header";
  }
  out.version = fixed[0];
  out.records = u32_at(fixed, 4);
  out.header_size = u16_at(fixed, 8);
  out.record_size = u16_at(fixed, 10);
  out.language_driver = fixed[29];
  if (out.header_size <= kDbfHeaderSize) return "Header size too small for a table";
  if (file_size < out.header_size) return "File shorter than its header size";
  return {};
}

std::string read_descriptors(std::span<const uint8_t> header, DbfHeader& out) {
  if (header.size() < out.header_size) return "File shorter than its header size";
  out.fields.clear();
  bool terminated = false;
  uint32_t offset = 1;
  for (std::size_t at = kDbfHeaderSize; at < out.header_size; at += kDbfDescriptorSize) {
    if (header[at] == kDbfTerminator) {
      terminated = true;
      break;
    }
    if (at + kDbfDescriptorSize > out.header_size) break;
    const auto* name = reinterpret_cast<const char*>(&header[at]);
    std::size_t name_len = 0;
    while (name_len < 11 && name[name_len] != '\0') ++name_len;
    DbfField f;
    f.name = std::string(trim_blanks(std::string_view(name, name_len)));
    f.type = static_cast<char>(header[at + 11]);
    f.width = header[at + 16];
    f.decimals = header[at + 17];
    f.offset = offset;
    offset += f.width;
    out.fields.push_back(std::move(f));
  }
  if (!terminated) return "No field terminator within the header";
  // A table may have no fields (shapefile writers make them): its records
  // are the deletion flag alone.
  const std::size_t n = out.fields.size();
  if (out.record_size != offset) return "Record size does not match the field widths";
  if (out.header_size < kDbfDescriptorSize * (n + 1) + 1)
    return "Header size too small for its fields";
  return {};
}

bool is_ansi_driver(uint8_t driver) noexcept {
  return driver == 0x03 || driver == 0x57 || driver == 0x58 || driver == 0x59 ||
         (driver >= 0x78 && driver <= 0x7E) || (driver >= 0xC8 && driver <= 0xCC);
}

RtUsual field_value(const DbfField& field, std::span<const char> record) {
  if (static_cast<std::size_t>(field.offset) + field.width > record.size()) return RtUsual{};
  const std::string_view bytes(record.data() + field.offset, field.width);
  switch (field.type) {
    case 'N':
    case 'F':
      return number_value(bytes, field.decimals);
    case 'D':
      return date_value(trim_blanks(bytes).empty() ? std::string_view{} : bytes);
    case 'L':
      return rt_logic(!bytes.empty() &&
                      (bytes[0] == 'T' || bytes[0] == 't' || bytes[0] == 'Y' || bytes[0] == 'y'));
    default:
      return make_string(bytes);
  }
}

}  // namespace udfrt
