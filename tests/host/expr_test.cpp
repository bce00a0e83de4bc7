// The shell's expressions: what parses to what, and where a bad one is
// reported.
#include "host/shell/expr.hpp"

#include <gtest/gtest.h>

#include <string>

#include "host/shell/literal.hpp"

namespace {

using udf::host::Expr;
using udf::host::parse_expressions;
using udf::host::SyntaxError;

// A parsed list written back: literals as udf call prints them, calls as
// NAME(args).
std::string shape(const Expr& e) {
  if (e.kind == Expr::Kind::Literal) return udf::host::format_literal(e.literal.get());
  std::string out = e.name + "(";
  for (std::size_t i = 0; i < e.args.size(); ++i) out += (i > 0 ? ", " : "") + shape(e.args[i]);
  return out + ")";
}

std::string shape(const std::vector<Expr>& list) {
  std::string out;
  for (const auto& e : list) out += (out.empty() ? "" : " | ") + shape(e);
  return out;
}

TEST(Expressions, ParseToLiteralsAndNestedCalls) {
  const struct {
    const char* line;
    const char* shape;
  } cases[] = {
      {"?", ""},
      {"? 1, \"a\", 'b c', \"x,y\"", "1 | \"a\" | \"b c\" | \"x,y\""},
      {"?  NIL , .t., .F.", "NIL | .T. | .F."},
      {"? -15, +3, 2.0, 0.00, 1e-5, -1.5e3", "-15 | 3 | 2.0 | 0.00 | 0 | -1500"},
      {"? x\"00FF\", 0d20240315, #cust", "x\"00FF\" | 0d20240315 | #CUST"},
      {"? F(1, G(x\"41\"), H())", "F(1, G(\"A\"), H())"},
      {"?UnPackDate( FieldGet( FieldPos(\"BORN\") ) )", "UnPackDate(FieldGet(FieldPos(\"BORN\")))"},
  };
  for (const auto& c : cases) {
    std::vector<Expr> out;
    SyntaxError err;
    ASSERT_TRUE(parse_expressions(c.line, 1, out, err)) << c.line << ": " << err.message;
    EXPECT_EQ(shape(out), c.shape) << c.line;
  }
}

TEST(Expressions, ErrorsNameTheColumn) {
  const struct {
    const char* line;
    std::size_t column;
    const char* says;
  } cases[] = {
      {"? \"abc", 3, "closing quote"},
      {"? F(1", 6, "expected ')' to close F("},
      {"? F(1 2)", 7, "expected ',' or ')'"},
      {"? 1 2", 5, "expected ',' or the end of the line"},
      {"? abc", 3, "expected '(' after abc"},
      {"? x\"ABC\"", 3, "even number of hex digits"},
      {"? @", 3, "unexpected '@'"},
      {"? F(,)", 5, "unexpected ','"},
      {"? 1,", 5, "expected an expression"},
      {"? 0d2024", 3, "eight digits"},
      {"? 1.2.3", 3, "not a number"},
      {"? 'it''s'", 7, "expected ',' or the end of the line"},
  };
  for (const auto& c : cases) {
    std::vector<Expr> out;
    SyntaxError err;
    EXPECT_FALSE(parse_expressions(c.line, 1, out, err)) << c.line;
    EXPECT_EQ(err.column, c.column) << c.line;
    EXPECT_NE(err.message.find(c.says), std::string::npos) << c.line << ": " << err.message;
  }
}

// Nesting up to the limit parses; one more level, or ten thousand, is a
// syntax error at the '(' that goes too deep.
TEST(Expressions, NestingIsBounded) {
  const auto nested = [](std::size_t depth) {
    std::string line = "? ";
    for (std::size_t i = 0; i < depth; ++i) line += "F(";
    line += "1";
    return line + std::string(depth, ')');
  };
  std::vector<Expr> out;
  SyntaxError err;
  EXPECT_TRUE(parse_expressions(nested(udf::host::kMaxNesting), 1, out, err)) << err.message;
  for (const std::size_t depth : {udf::host::kMaxNesting + 1, std::size_t{10000}}) {
    out.clear();
    EXPECT_FALSE(parse_expressions(nested(depth), 1, out, err));
    EXPECT_EQ(err.column, 3 + 2 * udf::host::kMaxNesting + 1);
    EXPECT_NE(err.message.find("nested deeper than"), std::string::npos) << err.message;
  }
}

}  // namespace
