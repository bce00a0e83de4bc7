#include "host/views/show.hpp"

#include <algorithm>
#include <cstdio>

#include "dbf/formats.hpp"
#include "dbf/reader.hpp"

namespace udf::host {
// Continuation bytes take no column.
std::size_t columns(std::string_view s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

void pad(std::string& out, std::string_view s, std::size_t width) {
  out += s;
  out.append(width > columns(s) ? width - columns(s) : 0, ' ');
}

std::string shown_value(const dbf::Value& v, const dbf::TextDecoder& decoder) {
  std::string out;
  switch (v.kind) {
    case dbf::Kind::Null:
      return "NIL";
    case dbf::Kind::Text: {
      std::string utf8;
      decoder.append(v.text, utf8);
      dbf::append_json_string(utf8, out);
      return out;
    }
    case dbf::Kind::Hex:
      return "x\"" + std::string(v.text) + "\"";
    default:
      return std::string(v.text);
  }
}

std::string shown_name(std::string_view name) {
  std::string out;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c != 0x7F) {
      out += ch;
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", unsigned{c});
      out += esc;
    }
  }
  return out;
}

std::string shown_field_name(std::string_view name, const dbf::TextDecoder& decoder) {
  std::string utf8;
  dbf::append_field_name(decoder, name, utf8);
  return shown_name(utf8);
}

std::string shown_bytes(std::span<const uint8_t> bytes, bool bits) {
  std::string out;
  if (!bits) {
    dbf::hex_text({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, out);
    return out;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ' ';
    for (int b = 7; b >= 0; --b) out += ((bytes[i] >> b) & 1) != 0 ? '1' : '0';
  }
  return out;
}

std::string show_record(std::span<const uint8_t> record, uint32_t recno, uint32_t count,
                        const std::vector<const dbf::Field*>& fields,
                        const dbf::TextDecoder& decoder, const ShowOptions& options,
                        const ValueOf& value_of) {
  std::string out = "Record " + std::to_string(recno) + " of " + std::to_string(count) +
                    (dbf::is_deleted(record) ? "  (deleted)\n" : "\n");
  std::vector<std::string> values;
  std::vector<std::string> names;
  std::vector<std::string> types;
  std::size_t name_w = 0;
  std::size_t type_w = 1;
  std::size_t value_w = 0;
  std::string scratch;
  for (const dbf::Field* f : fields) {
    // The null flags speak through the other fields' values: their bytes alone.
    values.push_back(f->is_null_flags()
                         ? std::string()
                         : shown_value(value_of ? value_of(*f, recno, record, scratch)
                                                : dbf::decode(*f, record, scratch),
                                       decoder));
    names.push_back(shown_field_name(f->name, decoder));
    name_w = std::max(name_w, columns(names.back()));
    types.push_back(dbf::type_text(f->type));
    type_w = std::max(type_w, types.back().size());
    value_w = std::max(value_w, columns(values.back()));
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const dbf::Field& f = *fields[i];
    std::string row = "  ";
    pad(row, names[i], name_w);
    row += "  ";
    pad(row, types[i], type_w);
    char width[16];
    std::snprintf(width, sizeof width, " %3u  ", f.width);
    row += width;
    pad(row, values[i], value_w);
    row += "  ";
    const auto bytes = std::size_t{f.offset} + f.width <= record.size()
                           ? record.subspan(f.offset, f.width)
                           : std::span<const uint8_t>{};
    std::string b = shown_bytes(bytes, options.bits);
    const std::size_t used = columns(row);
    if (options.width > 0 && used + b.size() > options.width) {
      const std::size_t room = options.width > used + 3 ? options.width - used - 3 : 0;
      b = b.substr(0, std::max<std::size_t>(room, 8)) + "...";
    }
    out += row + b;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += '\n';
  }
  return out;
}

}  // namespace udf::host
