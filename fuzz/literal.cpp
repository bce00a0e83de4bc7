// The literal syntax: parsing never fails but with a message; a parsed
// value prints as a literal that parses back to the same text; an
// expression line fails at a column inside it.
#include "host/shell/literal.hpp"

#include <vector>

#include "fuzz/fuzz.hpp"
#include "host/shell/expr.hpp"

namespace {

// What a parsed literal prints as; checks that the printed form reads back
// as itself (an infinity prints as a name, which is no literal).
void check_round_trip(const udf::host::ParseResult& r) {
  if (!r.ok()) {
    FUZZ_CHECK(!r.error.empty());
    return;
  }
  const udf::rt::Value value(r.value);
  const std::string printed = udf::host::format_literal(value.get());
  if (printed == "Infinity" || printed == "-Infinity") return;
  const udf::host::ParseResult again = udf::host::parse_literal(printed);
  FUZZ_CHECK(again.ok());
  const udf::rt::Value second(again.value);
  FUZZ_CHECK(udf::host::format_literal(second.get()) == printed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::start();
  const std::string_view in = fuzz::bytes(data, size);
  check_round_trip(udf::host::parse_literal(in));
  check_round_trip(udf::host::parse_argument(in));
  std::vector<udf::host::Expr> exprs;
  udf::host::SyntaxError err;
  if (!udf::host::parse_expressions(in, 0, exprs, err)) {
    FUZZ_CHECK(err.column >= 1 && err.column <= in.size() + 1);
    FUZZ_CHECK(!err.message.empty());
  }
  return 0;
}
