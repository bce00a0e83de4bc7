#include "host/shell/interpreter.hpp"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include "dbf/ascii_case.hpp"
#include "host/common/ascii.hpp"
#include "host/common/messages.hpp"
#include "host/common/status.hpp"
#include "host/library/functions.hpp"
#include "host/shell/literal.hpp"
#include "host/shell/syntax.hpp"

namespace udf::host {
namespace {

// The runtime functions an expression may call besides the library's.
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
  const std::string n = dbf::ascii_upper(name);
  for (const auto& f : kRtFns) {
    if (f.name == n) return &f;
  }
  return nullptr;
}

RtValue call_rt(RtFn fn, const std::vector<RtValue>& args) {
  const RtUsual* a0 = args.empty() ? nullptr : args[0].ptr();
  switch (fn) {
    case RtFn::RecNo:
      return RtValue(rt_uint32(RecNo()));
    case RtFn::RecCount:
      return RtValue(rt_uint32(RecCount()));
    case RtFn::Alias:
      return RtValue(Alias());
    case RtFn::Select:
      return RtValue(rt_uint32(rt_select()));
    case RtFn::FieldPos: {
      const RtStrView s = rt_as_string(a0);
      return RtValue(rt_uint32(FieldPos(s.ptr, s.len)));
    }
    case RtFn::FieldGet: {
      const bool nil = a0 == nullptr || a0->tag == RT_TAG_NIL;
      const int32_t n = nil ? 1 : rt_as_long(a0);
      return RtValue(FieldGet(n < 0 ? 0U : static_cast<uint32_t>(n)));
    }
    case RtFn::SetAnsi: {
      const bool query = a0 == nullptr || a0->tag == RT_TAG_NIL;
      return RtValue(rt_logic(SetAnsi(query ? -1 : (rt_as_logic(a0) != 0 ? 1 : 0))));
    }
  }
  return RtValue{};
}

class Shell {
 public:
  Shell(Context& ctx, std::string source, bool script)
      : ctx_(ctx), source_(std::move(source)), script_(script), state_{ctx} {}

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
      err = {e.column, unknown_function(e.name)};
      return false;
    }
    return std::all_of(e.args.begin(), e.args.end(),
                       [&](const Expr& a) { return resolve(a, err); });
  }

  static std::string unknown_function(const std::string& name) {
    std::vector<std::string> names;
    for (const auto& x : function_forms()) names.emplace_back(x.name);
    for (const auto& x : kRtFns) names.emplace_back(x.name);
    const std::string hint = nearest_of(name, names);
    if (edit_distance(hint, name) == 0) return "the library does not export " + hint;
    return "unknown function " + name + did_you_mean(hint);
  }

  // A line on stderr (after the script's name and line) that makes the
  // run end with status 1.
  void failed(const std::string& what) {
    error_line("udf: " + (script_ ? source_ + ":" + std::to_string(line_no_) + ": " : "") + what);
    ++state_.failures;
  }

  RtValue eval(const Expr& e, std::vector<RtValue>* outputs) {
    if (e.kind == Expr::Kind::Literal) {
      if (!e.warning.empty()) failed("warning: " + e.warning);
      return RtValue(rt_copy(e.literal.ptr()));
    }
    std::vector<RtValue> args;
    args.reserve(e.args.size());
    for (const auto& a : e.args) args.push_back(eval(a, nullptr));
    if (const RtFnInfo* f = find_rt_fn(e.name)) return call_rt(f->fn, args);
    std::vector<RtUsual> views;
    views.reserve(args.size());
    for (const auto& a : args) views.push_back(a.get());
    const Callable fn = *ctx_.session.find(e.name, true);
    if (const uint64_t bound = result_bound(fn.name, views); bound > ctx_.max_result) {
      failed(too_large(fn.name, bound, ctx_.max_result));
      return RtValue(rt_string("", 0));
    }
    CallResult r = ctx_.session.call(fn, views);
    for (auto& o : r.outputs) {
      RtValue owned(o);
      if (outputs != nullptr) outputs->push_back(std::move(owned));
    }
    return RtValue(r.value);
  }

  bool print(const std::vector<Expr>& exprs) {
    SyntaxError err;
    for (const auto& e : exprs) {
      if (!resolve(e, err)) return syntax(err);
    }
    std::string out;
    std::vector<RtValue> outputs;
    for (std::size_t i = 0; i < exprs.size(); ++i) {
      const RtValue v = eval(exprs[i], &outputs);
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

bool StreamSource::next(std::string& line) {
  if (!std::getline(in_, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

int run_shell(Context& ctx, const std::string& name, bool script, LineSource& in) {
  return Shell(ctx, name, script).run(in);
}

int run_shell_text(Context& ctx, const std::string& name, const std::string& text) {
  std::istringstream in(text);
  StreamSource src(in);
  return run_shell(ctx, name, true, src);
}

}  // namespace udf::host
