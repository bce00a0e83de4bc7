// The DBF library checks a header field against field, and against the
// file size, before anything in it is used; a file that fails is no table.
#include "dbf.hpp"

#include <charconv>
#include <cmath>
#include <utility>

#include "internal.hpp"

namespace udfrt {
namespace {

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

// The runtime's words for what makes a file no table; a fault it has no
// words for keeps the library's.
std::string runtime_text(dbf::HeaderFault fault) {
  using enum dbf::HeaderFault;
  static constexpr std::pair<dbf::HeaderFault, const char*> kTexts[] = {
      {None, ""},
      {ShortFile, "File shorter than a table header"},
      {HeaderSizeTooSmall, "Header size too small for a table"},
      {ShortHeader, "File shorter than its header size"},
      {NoTerminator, "No field terminator within the header"},
      {RecordSizeMismatch, "Record size does not match the field widths"},
  };
  for (const auto& [f, text] : kTexts) {
    if (f == fault) return text;
  }
  return std::string(dbf::fault_text(fault));
}

}  // namespace

std::string read_fixed_header(std::span<const uint8_t> fixed, uint64_t file_size,
                              dbf::Header& out) {
  return runtime_text(dbf::parse_fixed_header(fixed, file_size, out));
}

std::string read_descriptors(std::span<const uint8_t> header, dbf::Header& out) {
  if (const dbf::HeaderFault f = dbf::parse_descriptors(header, out); f != dbf::HeaderFault::None) {
    return runtime_text(f);
  }
  // Names are compared without their blanks, leading ones included.
  for (dbf::Field& f : out.fields) f.name = std::string(trim_blanks(f.name));
  // A table may have no fields (shapefile writers make them): its records
  // are the deletion flag alone.
  if (out.header_size < dbf::header_size_for(out.fields.size())) {
    return "Header size too small for its fields";
  }
  return {};
}

RtUsual field_value(const dbf::Field& field, std::span<const char> record) {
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
