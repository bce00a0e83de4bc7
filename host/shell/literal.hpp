// The literal syntax of `udf call` arguments and results:
//   NIL  .T.  .F.  42  -7  3000000000  2.0  0.00  1e39  -1.75e308
//   "text"  'text'  x"BFA0EF"  0d20240315  0d00000000  #NAME
#pragma once

#include <string>
#include <string_view>

#include "udf/runtime.h"

namespace udf::host {

struct ParseResult {
  RtUsual value{};      // owned by the caller when ok
  std::string error;    // what was wrong, when not ok
  std::string warning;  // when ok: how the value differs from what was written
  [[nodiscard]] bool ok() const { return error.empty(); }
};

// Parses one literal. Integers that do not fit 32 signed bits become a
// FLOAT with no decimals; "2.0" carries one decimal place, "1e39" none.
ParseResult parse_literal(std::string_view text);

// A command-line argument: a literal, or else, because shells eat quotes,
// x followed by pairs of hex digits (x"00FF" typed unquoted) is those bytes
// and any other word that cannot start a literal is a STRING of itself.
ParseResult parse_argument(std::string_view text);

// The literal that reads back as the value (STRING as "..." when all bytes
// are printable ASCII and none is a double quote, else as x"...").
std::string format_literal(const RtUsual& value);

// One line that lists the accepted literal forms, for usage messages.
std::string_view literal_forms();
// The rules, said once for every help text that needs them.
std::string_view literal_rules();

}  // namespace udf::host
