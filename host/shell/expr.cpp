#include "host/shell/expr.hpp"

#include <string>

#include "dbf/ascii_case.hpp"
#include "host/common/ascii.hpp"
#include "host/shell/literal.hpp"

namespace udf::host {
namespace {

class Parser {
 public:
  Parser(std::string_view line, SyntaxError& error) : s_(line), error_(error) {}

  bool list(std::size_t start, std::vector<Expr>& out) {
    i_ = start;
    skip_blanks();
    if (i_ >= s_.size()) return true;
    for (;;) {
      Expr e;
      if (!expression(e)) return false;
      out.push_back(std::move(e));
      skip_blanks();
      if (i_ >= s_.size()) return true;
      if (s_[i_] != ',') return fail(i_, "expected ',' or the end of the line");
      ++i_;
    }
  }

 private:
  bool fail(std::size_t at, std::string message) {
    error_.column = at + 1;
    error_.message = std::move(message);
    return false;
  }

  void skip_blanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
  }

  // The end of a quoted text that starts at `open` (the quote character).
  bool quoted_end(std::size_t open, std::size_t& end) {
    const char q = s_[open];
    const std::size_t close = s_.find(q, open + 1);
    if (close == std::string_view::npos) return fail(open, "a string needs its closing quote");
    end = close + 1;
    return true;
  }

  // The extent of a number or a date: digits, letters, points, and a sign
  // right after an exponent's e.
  std::size_t number_end(std::size_t from) const {
    const bool date = from + 1 < s_.size() && s_[from] == '0' && (s_[from + 1] | 0x20) == 'd';
    std::size_t j = from;
    if (s_[j] == '-' || s_[j] == '+') ++j;
    while (j < s_.size()) {
      const char c = s_[j];
      const bool exponent_sign =
          !date && (c == '-' || c == '+') && (s_[j - 1] == 'e' || s_[j - 1] == 'E');
      if (!is_name_char(c) && c != '.' && !exponent_sign) break;
      ++j;
    }
    return j;
  }

  bool literal(std::size_t from, std::size_t to, Expr& e) {
    auto r = parse_literal(s_.substr(from, to - from));
    if (!r.ok()) return fail(from, r.error);
    e.kind = Expr::Kind::Literal;
    e.literal = RtValue(r.value);
    e.warning = std::move(r.warning);
    i_ = to;
    return true;
  }

  bool expression(Expr& e) {
    skip_blanks();
    const std::size_t at = i_;
    e.column = at + 1;
    if (at >= s_.size()) return fail(at, "expected an expression");
    const char c = s_[at];
    std::size_t end = 0;
    if (c == '"' || c == '\'') {
      return quoted_end(at, end) && literal(at, end, e);
    }
    if ((c == 'x' || c == 'X') && at + 1 < s_.size() && s_[at + 1] == '"') {
      return quoted_end(at + 1, end) && literal(at, end, e);
    }
    if (c == '#') {
      end = at + 1;
      while (end < s_.size() && is_name_char(s_[end])) ++end;
      return literal(at, end, e);
    }
    if (c == '.' && at + 2 < s_.size() && s_[at + 2] == '.' &&
        std::string_view("TtFf").find(s_[at + 1]) != std::string_view::npos) {
      return literal(at, at + 3, e);
    }
    if (is_digit(c) || c == '-' || c == '+' || c == '.') {
      return literal(at, number_end(at), e);
    }
    if (!is_name_start(c)) return fail(at, std::string("unexpected '") + c + "'");
    end = at;
    while (end < s_.size() && is_name_char(s_[end])) ++end;
    const std::string_view name = s_.substr(at, end - at);
    if (dbf::same_ascii_letters(name, "NIL")) {
      e.kind = Expr::Kind::Literal;
      i_ = end;
      return true;
    }
    i_ = end;
    skip_blanks();
    if (i_ >= s_.size() || s_[i_] != '(') {
      return fail(
          at, "expected '(' after " + std::string(name) + ": an expression is a literal or a call");
    }
    e.kind = Expr::Kind::Call;
    e.name = std::string(name);
    return arguments(e);
  }

  // From the '(' of a call to its ')'.
  bool arguments(Expr& e) {
    if (depth_ >= kMaxNesting) {
      return fail(i_, "calls nested deeper than " + std::to_string(kMaxNesting) + " levels");
    }
    ++i_;
    const Nested nested(depth_);
    skip_blanks();
    if (i_ < s_.size() && s_[i_] == ')') {
      ++i_;
      return true;
    }
    for (;;) {
      Expr arg;
      if (!expression(arg)) return false;
      e.args.push_back(std::move(arg));
      skip_blanks();
      if (i_ < s_.size() && s_[i_] == ')') {
        ++i_;
        return true;
      }
      if (i_ >= s_.size()) return fail(i_, "expected ')' to close " + e.name + "(");
      if (s_[i_] != ',') return fail(i_, "expected ',' or ')'");
      ++i_;
    }
  }

  // Counts the calls open around the one being parsed.
  class Nested {
   public:
    explicit Nested(std::size_t& depth) : depth_(++depth) {}
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;
    ~Nested() { --depth_; }

   private:
    std::size_t& depth_;
  };

  std::string_view s_;
  SyntaxError& error_;
  std::size_t i_ = 0;
  std::size_t depth_ = 0;
};

}  // namespace

bool parse_expressions(std::string_view line, std::size_t start, std::vector<Expr>& out,
                       SyntaxError& error) {
  Parser p(line, error);
  return p.list(start, out);
}

}  // namespace udf::host
