#include "host/shell/syntax.hpp"

#include <algorithm>

#include "dbf/ascii_case.hpp"
#include "host/common/ascii.hpp"
#include "host/shell/literal.hpp"

namespace udf::host {
namespace {

// Splits at blanks; "..." and '...' are one word without their quotes.
bool split_words(std::string_view line, std::vector<Word>& out, SyntaxError& err) {
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    Word w;
    w.column = i + 1;
    if (line[i] == '"' || line[i] == '\'') {
      const std::size_t close = line.find(line[i], i + 1);
      if (close == std::string_view::npos) {
        err = {i + 1, "a string needs its closing quote"};
        return false;
      }
      w.text = std::string(line.substr(i + 1, close - i - 1));
      w.quoted = true;
      i = close + 1;
    } else {
      const std::size_t end = line.find_first_of(" \t", i);
      w.text = std::string(line.substr(i, end == std::string_view::npos ? end : end - i));
      i = end == std::string_view::npos ? line.size() : end;
    }
    out.push_back(std::move(w));
  }
  return true;
}

// The line without an && comment (outside quotes).
std::string_view strip_comment(std::string_view line) {
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '&' && i + 1 < line.size() && line[i + 1] == '&') {
      return line.substr(0, i);
    }
  }
  return line;
}

const Verb* find_verb(std::string_view word) {
  for (const Verb& v : shell_verbs()) {
    if (is_keyword(word, v.name) || (!v.also.empty() && is_keyword(word, v.also))) return &v;
  }
  return nullptr;
}

std::string unknown_verb(std::string_view verb) {
  std::vector<std::string> names;
  for (const Verb& v : shell_verbs()) {
    names.emplace_back(v.name);
    if (!v.also.empty()) names.emplace_back(v.also);
  }
  return "unknown command " + std::string(verb) +
         did_you_mean(nearest_of(dbf::ascii_upper(verb), names)) + "; HELP lists the commands";
}

}  // namespace

bool is_keyword(std::string_view word, std::string_view keyword) {
  const std::string w = dbf::ascii_upper(word);
  if (w == keyword) return true;
  return w.size() >= 4 && w.size() < keyword.size() && keyword.substr(0, w.size()) == w;
}

bool parse_int(std::string_view s, int64_t& out) {
  const std::size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
  if (i >= s.size() || s.size() > 11) return false;
  if (!all_digits(s.substr(i))) return false;
  out = std::stoll(std::string(s));
  return true;
}

bool parse_statement(std::string_view raw, Statement& out, SyntaxError& err) {
  out = Statement{};
  const std::string_view line = strip_comment(raw);
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos || line[start] == '*') return true;
  if (line[start] == '?') {
    out.kind = Statement::Kind::Print;
    return parse_expressions(line, start + 1, out.exprs, err);
  }
  if (!split_words(line, out.words, err)) return false;
  out.verb = find_verb(out.words[0].text);
  if (out.verb == nullptr) {
    err = {out.words[0].column, unknown_verb(out.words[0].text)};
    return false;
  }
  out.kind = Statement::Kind::Command;
  return out.verb->check(out.words, err);
}

std::string shell_help() {
  std::string out = "Commands (any case; words of four letters or more may be cut to four):\n";
  for (const Verb& v : shell_verbs()) {
    std::string usage(v.usage);
    usage.resize(std::max<std::size_t>(usage.size() + 1, 26), ' ');
    out += "  " + usage + std::string(v.help) + "\n";
  }
  out +=
      "  * comment                 a line that starts with * is a comment, and && starts\n"
      "                            one that runs to the end of the line\n"
      "  ? expr[, expr]...         print values as `udf call` prints a result\n"
      "Expressions: literals and calls, nested at most " +
      std::to_string(kMaxNesting) +
      " deep, of the exports (by exported\n"
      "name, or a dynamic one's upper-case name) and of RecNo() RecCount() Alias()\n"
      "Select() FieldPos(name) FieldGet(n) SetAnsi([l]).\n";
  return out + std::string(literal_rules()) + "\n";
}

}  // namespace udf::host
