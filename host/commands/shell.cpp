// udf shell: the dot prompt of DBF applications. Commands work on the
// runtime's work areas; `?` evaluates expressions that call the library's
// exports and a few runtime functions.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/commands/command.hpp"
#include "host/literal.hpp"
#include "host/output.hpp"
#include "host/shell_syntax.hpp"

#if defined(UDF_HAVE_LIBEDIT)
#include <editline/readline.h>
#endif

namespace udf::host {

namespace {

using udf::rt::Value;

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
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
std::atomic<bool> g_interrupted{false};

extern "C" void on_interrupt(int /*sig*/) { g_interrupted = true; }

// Reads a key for libedit; Ctrl-C makes it end the line being typed as at
// the end of input, which next() then tells apart by the flag.
extern "C" int read_key(FILE* in) {
  for (;;) {
    if (g_interrupted) return EOF;
    const int c = std::fgetc(in);
    if (c != EOF || !std::ferror(in)) return c;
    std::clearerr(in);
    if (!g_interrupted) return EOF;
  }
}

class EditSource : public LineSource {
 public:
  EditSource() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
      history_ = std::string(home) + "/.udf_history";
    }
    rl_catch_signals = 0;
    rl_getc_function = read_key;
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;  // no SA_RESTART: the read returns
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &previous_);
    using_history();
    if (!history_.empty()) read_history(history_.c_str());
  }
  EditSource(const EditSource&) = delete;
  EditSource& operator=(const EditSource&) = delete;
  ~EditSource() override {
    if (!history_.empty()) write_history(history_.c_str());
    sigaction(SIGINT, &previous_, nullptr);
  }
  bool next(std::string& line) override {
    for (;;) {
      std::fflush(stdout);
      g_interrupted = false;
      char* raw = readline(". ");
      if (raw == nullptr && g_interrupted) {
        std::fputs("^C\n", stdout);  // the line is dropped, the prompt comes back
        continue;
      }
      if (raw == nullptr) {
        std::fputs("\n", stdout);  // the prompt's line ends before what follows
        return false;
      }
      line = raw;
      std::free(raw);  // NOLINT: readline's buffer comes from malloc
      if (g_interrupted) continue;
      if (line.find_first_not_of(" \t") != std::string::npos) add_history(line.c_str());
      return true;
    }
  }

 private:
  std::string history_;
  struct sigaction previous_ {};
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
      : ctx_(ctx), source_(std::move(source)), script_(script), state_{ctx} {}

  // A script ends with 1 at a syntax error, and after running to its end
  // with 1 when any command raised an error.
  int run(LineSource& in) {
    const uint32_t raised_before = ctx_.errors.raised();
    std::string line;
    while (!state_.quit && in.next(line)) {
      ++line_no_;
      if (script_) ctx_.errors.set_where(source_ + ":" + std::to_string(line_no_) + ": ");
      const bool ok = execute(line);
      if (!script_) std::fflush(stdout);
      if (!ok && script_) return end(kExitBadInput);
    }
    const bool failed = ctx_.errors.raised() != raised_before || state_.failures != 0;
    return end(script_ && failed ? kExitBadInput : kExitOk);
  }

 private:
  int end(int status) {
    ctx_.errors.set_where("");
    std::fflush(stdout);
    return status;
  }

  bool execute(std::string_view line) {
    Statement st;
    SyntaxError err;
    if (!parse_statement(line, st, err)) return syntax(err);
    if (st.kind == Statement::Kind::Print) return print(st.exprs);
    if (st.kind == Statement::Kind::Command) st.verb->run(state_, st.words);
    return true;
  }

  bool syntax(const SyntaxError& e) {
    if (script_) {
      error_line("udf: " + source_ + ":" + std::to_string(line_no_) + ":" +
                 std::to_string(e.column) + ": syntax error: " + e.message);
    } else {
      error_line("udf: syntax error at column " + std::to_string(e.column) + ": " + e.message);
    }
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

  bool print(const std::vector<Expr>& exprs) {
    SyntaxError err;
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
    return true;
  }

  Context& ctx_;
  std::string source_;
  bool script_;
  ShellState state_;
  std::size_t line_no_ = 0;
};

}  // namespace

// Runs the lines of a script given as text (the demo's).
int run_shell_text(Context& ctx, const std::string& name, const std::string& text) {
  std::istringstream in(text);
  StreamSource src(in);
  return Shell(ctx, name, true).run(src);
}

namespace {

constexpr const char* kHelp =
    R"(Reads commands from SCRIPT, from standard input, or at a dot prompt with line
editing and history (~/.udf_history); there Ctrl-C drops the line being typed
and QUIT or Ctrl-D leaves. HELP lists the commands. A script stops at a syntax
error with status 1; a command that fails says so and the script goes on, to
end with status 1.

Example:
  printf 'USE tests/fixtures/host_dates.dbf\nGO 2\n? RecNo(), UnPack3Bytes2Date("BORN")\n' | udf shell)";

int run_script(Context& ctx, const std::string& script) {
  std::error_code ec;
  if (std::filesystem::is_directory(script, ec)) {
    return bad_input(script, "cannot run the script: Is a directory");
  }
  std::ifstream in(script, std::ios::binary);
  if (!in) {
    const bool exists = std::filesystem::exists(script, ec);
    return bad_input(script, std::string("cannot run the script: ") +
                                 (exists ? "Access denied" : "File not found"));
  }
  StreamSource src(in);
  return Shell(ctx, script, true).run(src);
}

int run(Context& ctx, const std::string& script) {
  if (!ctx.load_library()) return kExitBadInput;
  if (!script.empty()) return run_script(ctx, script);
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

Runner setup(CLI::App& app, CommonOptions& common) {
  auto script = std::make_shared<std::string>();
  app.add_option("SCRIPT", *script, "run this file's lines (default: standard input)");
  add_drive_option(app, common);
  add_lib_option(app, common);
  return [script](Context& ctx) { return run(ctx, *script); };
}

const std::string& help() {
  static const std::string text = std::string(kHelp) + "\n\n" + shell_help();
  return text;
}

}  // namespace

extern const Command kShellCommand{"shell", "Commands and expressions at a dot prompt", help(),
                                   setup};

}  // namespace udf::host
