// The udf shell's language: a line is a comment, `? expr[, expr]...` or a
// command whose verb comes from one table. Parsing runs nothing, so a
// line with an error has no effect.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/shell/expr.hpp"

namespace udf::host {

struct Context;

struct Word {
  std::string text;
  std::size_t column = 0;  // from 1
  bool quoted = false;
};

// A keyword as typed: whole, or cut to four letters or more.
bool is_keyword(std::string_view word, std::string_view keyword);
// A whole number of at most eleven characters, sign included.
bool parse_int(std::string_view s, int64_t& out);

// What a command's run can change besides the runtime's state.
struct ShellState {
  Context& ctx;
  bool quit = false;
  uint32_t failures = 0;  // errors the runtime did not raise itself
};

// One command: its keyword (and another it answers to), how it is written,
// what it does, a check of its words and the action.
struct Verb {
  std::string_view name;
  std::string_view also;
  std::string_view usage;
  std::string_view help;
  bool (*check)(const std::vector<Word>& w, SyntaxError& err);
  void (*run)(ShellState& s, const std::vector<Word>& w);
};
std::span<const Verb> shell_verbs();

struct Statement {
  enum class Kind : uint8_t { Empty, Print, Command } kind = Kind::Empty;
  const Verb* verb = nullptr;  // Command
  std::vector<Word> words;     // Command, the verb first
  std::vector<Expr> exprs;     // Print
};

// Parses one line; false with `err` set when it is not a statement.
bool parse_statement(std::string_view line, Statement& out, SyntaxError& err);

// What HELP prints: every verb, the expressions and the literal rules.
std::string shell_help();

}  // namespace udf::host
