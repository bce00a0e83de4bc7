// udf shell: the dot prompt of DBF applications. Commands work on the
// runtime's work areas; `?` evaluates expressions that call the library's
// exports and a few runtime functions.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/commands.hpp"
#include "host/expr.hpp"
#include "host/literal.hpp"
#include "host/output.hpp"

#if defined(UDF_HAVE_LIBEDIT)
#include <editline/readline.h>
#endif

namespace udf::host {

namespace {

using udf::rt::Value;

constexpr std::string_view kShellHelp =
    "Commands (any case; words of four letters or more may be cut to four):\n"
    "  USE path [ALIAS name]     close this area's table, open one in the lowest free\n"
    "                            area and make it current; USE alone closes\n"
    "  SELECT area               number, letter or alias (SELECT 0: a free area)\n"
    "  GO n | GO TOP | GO BOTTOM, SKIP [n]\n"
    "  CLOSE [ALL]               close this table, or every one\n"
    "  SET DECIMALS TO n | SET ANSI ON|OFF | SET DRIVE X TO dir\n"
    "  DISPLAY                   the current record, field by field\n"
    "  DISPLAY STRUCTURE         the table's header and fields\n"
    "  ? expr[, expr]...         print values as `udf call` prints a result\n"
    "  QUIT;  * comment;  && comment to the end of the line\n"
    "Expressions: literals (NIL .T. 42 -7 2.0 1e39 \"text\" x\"BFA0EF\" 0d20240315 #NAME)\n"
    "and calls of the exports (by exported name, or a dynamic one's upper-case name)\n"
    "and of RecNo() RecCount() Alias() Select() FieldPos(name) FieldGet(n) SetAnsi([l]).\n";

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A keyword as typed: whole, or cut to four letters or more.
bool is_keyword(std::string_view word, std::string_view keyword) {
  const std::string w = upper(word);
  if (w == keyword) return true;
  return w.size() >= 4 && w.size() < keyword.size() && keyword.substr(0, w.size()) == w;
}

struct Word {
  std::string text;
  std::size_t column = 0;  // from 1
  bool quoted = false;
};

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

bool parse_int(std::string_view s, int64_t& out) {
  std::size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
  if (i >= s.size() || s.size() > 11) return false;
  for (std::size_t k = i; k < s.size(); ++k) {
    if (s[k] < '0' || s[k] > '9') return false;
  }
  out = std::stoll(std::string(s));
  return true;
}

// The runtime functions an expression may call besides the exports.
enum class RtFn : uint8_t { RecNo, RecCount, Alias, Select, FieldPos, FieldGet, SetAnsi };
struct RtFnInfo {
  std::string_view name;
  RtFn fn;
  std::size_t max_args;
};
constexpr RtFnInfo kRtFns[] = {
    {"RECNO", RtFn::RecNo, 0},     {"RECCOUNT", RtFn::RecCount, 0}, {"ALIAS", RtFn::Alias, 0},
    {"SELECT", RtFn::Select, 0},   {"FIELDPOS", RtFn::FieldPos, 1}, {"FIELDGET", RtFn::FieldGet, 1},
    {"SETANSI", RtFn::SetAnsi, 1},
};

const RtFnInfo* find_rt_fn(std::string_view name) {
  const std::string n = upper(name);
  for (const auto& f : kRtFns) {
    if (f.name == n) return &f;
  }
  return nullptr;
}

Value call_rt(RtFn fn, const std::vector<Value>& args) {
  const RtUsual* a0 = args.empty() ? nullptr : args[0].ptr();
  switch (fn) {
    case RtFn::RecNo:
      return Value(rt_uint32(RecNo()));
    case RtFn::RecCount:
      return Value(rt_uint32(RecCount()));
    case RtFn::Alias:
      return Value(Alias());
    case RtFn::Select:
      return Value(rt_uint32(rt_select()));
    case RtFn::FieldPos: {
      const RtStrView s = rt_as_string(a0);
      return Value(rt_uint32(FieldPos(s.ptr, s.len)));
    }
    case RtFn::FieldGet: {
      const bool nil = a0 == nullptr || a0->tag == RT_TAG_NIL;
      const int32_t n = nil ? 1 : rt_as_long(a0);
      return Value(FieldGet(n < 0 ? 0U : static_cast<uint32_t>(n)));
    }
    case RtFn::SetAnsi: {
      const bool query = a0 == nullptr || a0->tag == RT_TAG_NIL;
      return Value(rt_logic(SetAnsi(query ? -1 : (rt_as_logic(a0) != 0 ? 1 : 0))));
    }
  }
  return Value{};
}

// Reads lines: from a file, from a pipe, or with line editing and history.
class LineSource {
 public:
  virtual ~LineSource() = default;
  virtual bool next(std::string& line) = 0;
};

class StreamSource : public LineSource {
 public:
  explicit StreamSource(std::istream& in) : in_(in) {}
  bool next(std::string& line) override {
    if (!std::getline(in_, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }

 private:
  std::istream& in_;
};

#if defined(UDF_HAVE_LIBEDIT)
class EditSource : public LineSource {
 public:
  EditSource() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
      history_ = std::string(home) + "/.udf_history";
    }
    using_history();
    if (!history_.empty()) read_history(history_.c_str());
  }
  EditSource(const EditSource&) = delete;
  EditSource& operator=(const EditSource&) = delete;
  ~EditSource() override {
    if (!history_.empty()) write_history(history_.c_str());
  }
  bool next(std::string& line) override {
    std::fflush(stdout);
    char* raw = readline(". ");
    if (raw == nullptr) return false;
    line = raw;
    std::free(raw);  // NOLINT: readline's buffer comes from malloc
    if (line.find_first_not_of(" \t") != std::string::npos) add_history(line.c_str());
    return true;
  }

 private:
  std::string history_;
};
#else
class PromptSource : public StreamSource {
 public:
  PromptSource() : StreamSource(std::cin) {}
  bool next(std::string& line) override {
    std::fputs(". ", stdout);
    std::fflush(stdout);
    return StreamSource::next(line);
  }
};
#endif

class Shell {
 public:
  Shell(Context& ctx, std::string source, bool script)
      : ctx_(ctx), source_(std::move(source)), script_(script) {}

  enum class Outcome : uint8_t { Go, Quit, Failed };

  int run(LineSource& in) {
    std::string line;
    while (in.next(line)) {
      ++line_no_;
      if (script_) ctx_.errors.set_where(source_ + ":" + std::to_string(line_no_) + ": ");
      const Outcome o = execute(line);
      if (!script_) std::fflush(stdout);
      if (o == Outcome::Quit) break;
      if (o == Outcome::Failed && script_) return kExitBadInput;
    }
    ctx_.errors.set_where("");
    std::fflush(stdout);
    return kExitOk;
  }

  Outcome execute(std::string_view raw) {
    const std::string_view line = strip_comment(raw);
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line[start] == '*') return Outcome::Go;
    if (line[start] == '?') return print(line, start + 1);
    std::vector<Word> w;
    SyntaxError err;
    if (!split_words(line, w, err)) return syntax(err);
    if (!command(w, err)) return syntax(err);
    return quit_ ? Outcome::Quit : Outcome::Go;
  }

 private:
  Outcome syntax(const SyntaxError& e) {
    if (script_) {
      error_line("udf: " + source_ + ":" + std::to_string(line_no_) + ":" +
                 std::to_string(e.column) + ": syntax error: " + e.message);
    } else {
      error_line("udf: syntax error at column " + std::to_string(e.column) + ": " + e.message);
    }
    return Outcome::Failed;
  }

  static bool expect_end(const std::vector<Word>& w, std::size_t n, SyntaxError& err) {
    if (w.size() <= n) return true;
    err = {w[n].column, "unexpected '" + w[n].text + "'"};
    return false;
  }

  static bool need(const std::vector<Word>& w, std::size_t n, std::string_view what,
                   SyntaxError& err) {
    if (w.size() > n) return true;
    const Word& last = w.back();
    err = {last.column + last.text.size() + (last.quoted ? 2 : 0), std::string(what)};
    return false;
  }

  bool command(const std::vector<Word>& w, SyntaxError& err) {
    const std::string& verb = w[0].text;
    if (is_keyword(verb, "QUIT")) {
      quit_ = true;
      return expect_end(w, 1, err);
    }
    if (is_keyword(verb, "HELP")) {
      std::fputs(kShellHelp.data(), stdout);
      return expect_end(w, 1, err);
    }
    if (is_keyword(verb, "USE")) return use(w, err);
    if (is_keyword(verb, "SELECT")) {
      if (!need(w, 1, "SELECT needs an area: a number, a letter or an alias", err) ||
          !expect_end(w, 2, err))
        return false;
      const Value area(area_value(w[1].text));
      DbSelectArea(area.ptr());
      return true;
    }
    if (is_keyword(verb, "GO") || is_keyword(verb, "GOTO")) return go(w, err);
    if (is_keyword(verb, "SKIP")) {
      int64_t n = 1;
      if (w.size() > 1 && (!parse_int(w[1].text, n) || n < INT32_MIN || n > INT32_MAX)) {
        err = {w[1].column, "SKIP takes a whole number of records"};
        return false;
      }
      if (!expect_end(w, 2, err)) return false;
      DbSkip(static_cast<int32_t>(n));
      return true;
    }
    if (is_keyword(verb, "CLOSE")) {
      if (w.size() > 1 && !is_keyword(w[1].text, "ALL")) {
        err = {w[1].column, "CLOSE takes nothing or ALL"};
        return false;
      }
      if (!expect_end(w, 2, err)) return false;
      if (w.size() > 1) {
        DbCloseAll();
      } else {
        DbCloseArea();
      }
      return true;
    }
    if (is_keyword(verb, "SET")) return set(w, err);
    if (is_keyword(verb, "DISPLAY")) {
      if (w.size() > 1 && !is_keyword(w[1].text, "STRUCTURE")) {
        err = {w[1].column, "DISPLAY takes nothing or STRUCTURE"};
        return false;
      }
      if (!expect_end(w, 2, err)) return false;
      const Value path(DbInfo(RT_DBI_FULLPATH));  // raises when no table is open
      if (path.tag() != RT_TAG_STRING) return true;
      if (w.size() > 1) {
        print_structure(stdout, udf::rt::as_string(path.ptr()));
      } else {
        print_record(stdout, current_fields(), Bytes::None);
      }
      return true;
    }
    static const std::vector<std::string> kVerbs = {"USE",   "SELECT", "GO",      "GOTO", "SKIP",
                                                    "CLOSE", "SET",    "DISPLAY", "QUIT", "HELP"};
    const std::string hint = nearest_of(upper(verb), kVerbs);
    err = {w[0].column, "unknown command " + verb +
                            (hint.empty() ? "" : " (did you mean " + hint + "?)") +
                            "; HELP lists the commands"};
    return false;
  }

  bool use(const std::vector<Word>& w, SyntaxError& err) {
    std::string alias;
    if (w.size() > 2) {
      if (!is_keyword(w[2].text, "ALIAS")) {
        err = {w[2].column, "expected ALIAS name after the path"};
        return false;
      }
      if (!need(w, 3, "ALIAS needs a name", err) || !expect_end(w, 4, err)) return false;
      alias = w[3].text;
    }
    // As in DBF applications, USE replaces what this area has open.
    const Value current(Alias());
    if (rt_as_string(current.ptr()).len != 0) DbCloseArea();
    if (w.size() > 1) DbUseArea(w[1].text.c_str(), alias.empty() ? nullptr : alias.c_str());
    return true;
  }

  bool go(const std::vector<Word>& w, SyntaxError& err) {
    if (!need(w, 1, "GO needs a record number, TOP or BOTTOM", err) || !expect_end(w, 2, err))
      return false;
    int64_t n = 0;
    if (is_keyword(w[1].text, "TOP")) {
      DbGoTop();
    } else if (is_keyword(w[1].text, "BOTTOM")) {
      DbGoBottom();
    } else if (parse_int(w[1].text, n) && n >= 0 && n <= UINT32_MAX) {
      DbGoto(static_cast<uint32_t>(n));
    } else {
      err = {w[1].column, "GO takes a record number, TOP or BOTTOM"};
      return false;
    }
    return true;
  }

  bool set(const std::vector<Word>& w, SyntaxError& err) {
    if (!need(w, 1, "SET needs DECIMALS, ANSI or DRIVE", err)) return false;
    const Word& what = w[1];
    if (is_keyword(what.text, "DECIMALS")) {
      int64_t n = 0;
      if (w.size() < 4 || !is_keyword(w[2].text, "TO") || !parse_int(w[3].text, n) || n < 0 ||
          n > 99) {
        err = {w.size() < 4 ? what.column : w[3].column, "expected SET DECIMALS TO n (0 to 99)"};
        return false;
      }
      if (!expect_end(w, 4, err)) return false;
      SetDecimal(static_cast<int32_t>(n));
      return true;
    }
    if (is_keyword(what.text, "ANSI")) {
      if (w.size() < 3 || (upper(w[2].text) != "ON" && upper(w[2].text) != "OFF")) {
        err = {w.size() < 3 ? what.column : w[2].column, "expected SET ANSI ON or OFF"};
        return false;
      }
      if (!expect_end(w, 3, err)) return false;
      SetAnsi(upper(w[2].text) == "ON" ? 1 : 0);
      return true;
    }
    if (is_keyword(what.text, "DRIVE")) {
      std::string letter = w.size() > 2 ? w[2].text : "";
      if (letter.size() == 2 && letter[1] == ':') letter.pop_back();
      if (w.size() < 5 || letter.size() != 1 ||
          !std::isalpha(static_cast<unsigned char>(letter[0])) || !is_keyword(w[3].text, "TO")) {
        err = {w.size() > 2 ? w[2].column : what.column, "expected SET DRIVE X TO dir"};
        return false;
      }
      if (!expect_end(w, 5, err)) return false;
      if (!map_drive(letter + "=" + w[4].text)) {
        error_line("udf: cannot map drive " + letter + ": to " + w[4].text);
      }
      return true;
    }
    err = {what.column, "SET takes DECIMALS, ANSI or DRIVE"};
    return false;
  }

  // Checks every name before anything runs, so a bad line has no effect.
  bool resolve(const Expr& e, SyntaxError& err) {
    if (e.kind != Expr::Kind::Call) return true;
    if (const RtFnInfo* f = find_rt_fn(e.name)) {
      if (e.args.size() > f->max_args) {
        err = {e.column, e.name + " takes " +
                             (f->max_args == 0 ? std::string("no arguments")
                                               : "at most " + std::to_string(f->max_args))};
        return false;
      }
    } else if (!ctx_.session.find(e.name, true)) {
      std::vector<std::string> names;
      for (const auto& x : export_forms()) names.emplace_back(x.name);
      for (const auto& x : kRtFns) names.emplace_back(x.name);
      const std::string hint = nearest_of(e.name, names);
      if (edit_distance(hint, e.name) == 0) {
        err = {e.column, "the library does not export " + hint};
      } else {
        err = {e.column, "unknown function " + e.name +
                             (hint.empty() ? "" : " (did you mean " + hint + "?)")};
      }
      return false;
    }
    return std::all_of(e.args.begin(), e.args.end(),
                       [&](const Expr& a) { return resolve(a, err); });
  }

  Value eval(const Expr& e, std::vector<Value>* outputs) {
    if (e.kind == Expr::Kind::Literal) return Value(rt_copy(e.literal.ptr()));
    std::vector<Value> args;
    args.reserve(e.args.size());
    for (const auto& a : e.args) args.push_back(eval(a, nullptr));
    if (const RtFnInfo* f = find_rt_fn(e.name)) return call_rt(f->fn, args);
    std::vector<RtUsual> views;
    views.reserve(args.size());
    for (const auto& a : args) views.push_back(a.get());
    CallResult r = ctx_.session.call(*ctx_.session.find(e.name, true), views);
    for (auto& o : r.outputs) {
      Value owned(o);
      if (outputs != nullptr) outputs->push_back(std::move(owned));
    }
    return Value(r.value);
  }

  Outcome print(std::string_view line, std::size_t start) {
    std::vector<Expr> exprs;
    SyntaxError err;
    if (!parse_expressions(line, start, exprs, err)) return syntax(err);
    for (const auto& e : exprs) {
      if (!resolve(e, err)) return syntax(err);
    }
    std::string out;
    std::vector<Value> outputs;
    for (std::size_t i = 0; i < exprs.size(); ++i) {
      const Value v = eval(exprs[i], &outputs);
      if (i > 0) out += ' ';
      out += format_literal(v.get());
    }
    out += '\n';
    for (std::size_t k = 0; k < outputs.size(); ++k) {
      // One append at a time: GCC 12 at -O3 warns falsely on "@" + string.
      out += '@';
      out += std::to_string(k % 4 + 2);
      out += " = ";
      out += format_literal(outputs[k].get());
      out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return Outcome::Go;
  }

  Context& ctx_;
  std::string source_;
  bool script_;
  std::size_t line_no_ = 0;
  bool quit_ = false;
};

}  // namespace

int run_shell(Context& ctx, const std::string& script) {
  if (!ctx.load_library()) return kExitBadInput;
  if (!script.empty()) {
    std::ifstream in(script, std::ios::binary);
    if (!in) return bad_input(script, "cannot open the script: " + errno_text(errno));
    StreamSource src(in);
    return Shell(ctx, script, true).run(src);
  }
  if (!stdin_is_terminal()) {
    StreamSource src(std::cin);
    return Shell(ctx, "stdin", true).run(src);
  }
  std::printf("udf shell: HELP lists the commands, QUIT leaves.\n");
#if defined(UDF_HAVE_LIBEDIT)
  EditSource src;
#else
  PromptSource src;
#endif
  return Shell(ctx, "", false).run(src);
}

// Runs the lines of a script given as text (the demo's).
int run_shell_text(Context& ctx, const std::string& name, const std::string& text) {
  std::istringstream in(text);
  StreamSource src(in);
  return Shell(ctx, name, true).run(src);
}

}  // namespace udf::host
