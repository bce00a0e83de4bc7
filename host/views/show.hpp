// One record as `udf dump` shows it: per field its name, type and width,
// the value (text decoded from the code page, in double quotes with JSON's
// escapes), then the raw bytes as hex or bits, cut to the line width.
// Visual FoxPro's _NullFlags field shows its bytes alone.
//
//   Record 3 of 4  (deleted)
//     NAME  C   8  "Say \"hi\""   5361792022686922
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "dbf/codepage.hpp"
#include "dbf/header.hpp"
#include "dbf/values.hpp"

namespace udf::host {

struct ShowOptions {
  bool bits = false;      // bytes as bits rather than hex
  std::size_t width = 0;  // cut each line's bytes to this many columns; 0: never
};

// The value as dump shows it: text quoted and escaped, null as NIL, the rest
// as written.
std::string shown_value(const dbf::Value& v, const dbf::TextDecoder& decoder);

// A field's name or type byte for a terminal: control bytes (a newline, an
// escape sequence's ESC) as \xNN, the rest as stored.
std::string shown_name(std::string_view name);
// A field's name as every view shows it: through the table's code page, as
// export names its column, then as shown_name.
std::string shown_field_name(std::string_view name, const dbf::TextDecoder& decoder);

// Columns a UTF-8 text takes: one per character.
std::size_t columns(std::string_view s);
// `s`, then blanks to `width` columns.
void pad(std::string& out, std::string_view s, std::size_t width);

// Bytes as upper-case hex, or as groups of eight bits.
std::string shown_bytes(std::span<const uint8_t> bytes, bool bits);

// A field's value in a record, where it is more than its bytes (a memo).
using ValueOf = std::function<dbf::Value(const dbf::Field&, uint32_t recno,
                                         std::span<const uint8_t> record, std::string& scratch)>;

// Each field's value is `value_of`'s, or dbf::decode's when it is not set.
std::string show_record(std::span<const uint8_t> record, uint32_t recno, uint32_t count,
                        const std::vector<const dbf::Field*>& fields,
                        const dbf::TextDecoder& decoder, const ShowOptions& options,
                        const ValueOf& value_of = {});

}  // namespace udf::host
