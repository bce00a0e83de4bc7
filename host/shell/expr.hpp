// Expressions of the udf shell: a literal of `udf call`'s syntax, or a
// call, possibly nested, with positions for error messages.
//
//   "abc"  x"BFA0EF"  -15  2.0  0d20240315  .T.  NIL  #CUST
//   UnPackDate(x"BEC0A1")
//   UDF_GetHexaAndBits(FieldPos("BORN"), .F.)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/library/value.hpp"

namespace udf::host {

struct Expr {
  enum class Kind : unsigned char { Literal, Call } kind = Kind::Literal;
  std::size_t column = 0;  // from 1, of its first character in the line
  std::string name;        // Call: the name as written
  RtValue literal;         // Literal
  std::string warning;     // Literal: how it differs from what was written
  std::vector<Expr> args;  // Call
};

// Calls nest at most this deep; deeper is a syntax error, not a crash.
inline constexpr std::size_t kMaxNesting = 2000;

struct SyntaxError {
  std::size_t column = 0;  // from 1
  std::string message;
};

// Parses "expr[, expr]..." from line[start...] to the end of the line (an
// empty rest gives no expressions). False with `error` set on bad syntax.
bool parse_expressions(std::string_view line, std::size_t start, std::vector<Expr>& out,
                       SyntaxError& error);

}  // namespace udf::host
