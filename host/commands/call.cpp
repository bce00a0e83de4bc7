// udf call: one function, its literal arguments, its result as a literal.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/cli/options.hpp"
#include "host/common/ascii.hpp"
#include "host/common/messages.hpp"
#include "host/common/status.hpp"
#include "host/library/functions.hpp"
#include "host/shell/literal.hpp"

namespace udf::host {
namespace {

// `udf call`: the options in the order given, then FUNCTION and its
// literal arguments.
struct CallStep {
  enum class Kind : uint8_t { Drive, Use, Select, Goto } kind;
  std::string value;
};
struct CallArgs {
  std::vector<CallStep> steps;
  bool raw = false;
  std::vector<std::string> words;  // FUNCTION ARG...
  // The arguments as values, for the run.
  std::vector<RtValue> owned;
  std::vector<RtUsual> values;
  uint32_t inexact = 0;
};

int call_usage(std::string_view message) { return usage_error(message, "call"); }

bool is_alias(std::string_view s) {
  return !s.empty() && is_letter(s[0]) && std::all_of(s.begin(), s.end(), is_name_char);
}

int use(Context& ctx, const std::string& value) {
  const auto eq = value.find('=');
  std::string alias;
  std::string table = value;
  if (eq != std::string::npos && is_alias(std::string_view(value).substr(0, eq))) {
    alias = value.substr(0, eq);
    table = value.substr(eq + 1);
  }
  uint32_t area = 0;
  const std::string why = open_table(ctx, table, alias, area);
  return why.empty() ? kGoOn : bad_input(table, why);
}

int go(const std::string& value) {
  const auto eq = value.find('=');
  const std::string rec = eq == std::string::npos ? value : value.substr(eq + 1);
  if (!all_digits(rec) || rec.size() > 10 || std::stoull(rec) > UINT32_MAX) {
    return call_usage("--goto takes [AREA=]RECNO, e.g. --goto 3 or --goto CUST=3");
  }
  uint32_t previous = 0;
  if (eq != std::string::npos) {
    const RtValue area(area_value(value.substr(0, eq)));
    previous = rt_select();
    if (DbSelectArea(area.ptr()) == 0) return kExitBadInput;
  }
  DbGoto(static_cast<uint32_t>(std::stoul(rec)));
  if (previous != 0) {
    RtUsual back = rt_long(static_cast<int32_t>(previous));
    DbSelect(&back);
  }
  return kGoOn;
}

// Applies one option; a status to end with, or kGoOn to go on.
int apply_step(Context& ctx, const CallStep& s) {
  switch (s.kind) {
    case CallStep::Kind::Drive:
      if (!map_drive(s.value)) return call_usage("--drive takes X=DIR, e.g. --drive C=/srv/dbf");
      return kGoOn;
    case CallStep::Kind::Use:
      return use(ctx, s.value);
    case CallStep::Kind::Select: {
      const RtValue area(area_value(s.value));
      return DbSelectArea(area.ptr()) == 0 ? kExitBadInput : kGoOn;
    }
    case CallStep::Kind::Goto:
      return go(s.value);
  }
  return kGoOn;
}

// The arguments as values; kGoOn, or the status after a usage message.
// An argument that is not quite what was written (a number past a
// double's range or digits) is said, and counted in `inexact`.
int parse_arguments(const std::vector<std::string>& words, std::vector<RtValue>& owned,
                    std::vector<RtUsual>& values, uint32_t& inexact) {
  for (std::size_t k = 1; k < words.size(); ++k) {
    auto parsed = parse_argument(words[k]);
    if (!parsed.ok()) {
      return call_usage("argument " + std::to_string(k) + " '" + words[k] + "': " + parsed.error +
                        "\naccepted: " + std::string(literal_forms()));
    }
    if (!parsed.warning.empty()) {
      error_line("udf: warning: argument " + std::to_string(k) + ": " + parsed.warning);
      ++inexact;
    }
    owned.emplace_back(parsed.value);
    values.push_back(parsed.value);
  }
  return kGoOn;
}

void print_result(const CallResult& result, bool raw) {
  const RtValue value(result.value);
  std::vector<RtValue> outputs;
  for (auto& o : result.outputs) outputs.emplace_back(o);
  if (raw && value.tag() == RT_TAG_STRING) {
    const auto bytes = value.text();
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return;
  }
  std::printf("%s\n", format_literal(value.get()).c_str());
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    std::printf("@%zu = %s\n", k + 2, format_literal(outputs[k].get()).c_str());
  }
}

// The options in the order given, then FUNCTION and its arguments: kGoOn, or
// the status.
int check(Context& ctx, CallArgs& a, const std::vector<std::string>& options) {
  for (const auto& s : a.steps) {
    if (const int status = apply_step(ctx, s); status != kGoOn) return status;
  }
  if (a.words.empty()) return call_usage("call needs a FUNCTION name");
  const std::string& name = a.words.front();
  if (name.size() > 1 && name[0] == '-' && !is_digit(name[1])) {
    return call_usage("unknown option " + name + did_you_mean(nearest_of(name, options)));
  }
  return parse_arguments(a.words, a.owned, a.values, a.inexact);
}

int run(Context& ctx, const CallArgs& a) {
  const std::string& name = a.words.front();
  const auto fn = ctx.session.find(name, false);
  if (!fn) {
    const std::string hint = Session::nearest(name);
    // A name udf knows that this library lacks is the library's fault, not
    // the command line's.
    if (hint == name) return ctx.lacks(name);
    return call_usage("unknown function " + name + did_you_mean(hint));
  }
  if (const uint64_t bound = result_bound(fn->name, a.values); bound > ctx.max_result) {
    error_line("udf: " + too_large(fn->name, bound, ctx.max_result));
    return kExitBadInput;
  }
  print_result(ctx.session.call(*fn, a.values), a.raw);
  // The runtime printed what went wrong; the result alone would hide it.
  return ctx.errors.raised() == 0 && a.inexact == 0 ? kExitOk : kExitBadInput;
}

// The exported names, indented lines of them under a heading (the bash
// completion reads them here).
std::string function_list() {
  std::string out = "Functions:\n";
  std::string line = " ";
  for (const FunctionForm& f : function_forms()) {
    if (line.size() + 1 + f.name.size() > 79) {
      out += line + "\n";
      line = " ";
    }
    line += " " + std::string(f.name);
  }
  return out + line + "\n";
}

const std::string& help() {
  static const std::string text =
      R"(FUNCTION is an exported name (case as exported), or the upper-case name under
which a variable-argument function is registered (e.g. UNPACKDATE). Options are
applied in the order given; the last table opened is current unless --select
says otherwise. Each ARG is a literal. The result prints as one literal, then
'@N = literal' per by-reference argument (MySplitPath prints its four outputs
as @2 to @5).

)" + function_list() +
      "\n" + std::string(literal_rules()) +
      R"(

A call whose result could take more than 256 MiB (hex is twice its input,
bits eight times) is refused before it runs; --max-result raises the limit.

Exit status: 0 when the call ran, 1 when a table did not open, the runtime
reported an error (printed on stderr; the result still prints), a number
argument is not the number written (past a double's range or digits: a
warning says what it reads as), the result would pass the limit, or the
library lacks FUNCTION; 2 on a usage error or an unknown function.

Examples:
  udf call UDF_Char2Hex x00FF
  udf call UDF_Hex2Dec 0A
  udf call UnPackDate x"BEC0A1"
  udf call --use tests/fixtures/host_dates.dbf --goto 3 UnPack3Bytes2Date BORN)";
  return text;
}

// The options one kind of step takes, in the order given.
CLI::Option* add_step(CLI::App& app, const char* name, const char* what, const char* type) {
  return app.add_option(std::string(name))
      ->description(what)
      ->type_name(type)
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

using StepOptions = std::vector<std::pair<CLI::Option*, CallStep::Kind>>;

// The steps in the order they were given.
std::vector<CallStep> steps_in_order(const CLI::App& app, const StepOptions& options) {
  std::vector<CallStep> out;
  std::vector<std::size_t> next(options.size(), 0);
  for (const CLI::Option* o : app.parse_order()) {
    for (std::size_t k = 0; k < options.size(); ++k) {
      if (o == options[k].first) out.push_back({options[k].second, o->results()[next[k]++]});
    }
  }
  return out;
}

// call: its options are applied in the order given, so they are read back
// in parse order; everything from FUNCTION on passes through as is,
// negative numbers included.
Runner setup(CLI::App& app, CommonOptions& common) {
  app.prefix_command();
  app.footer(help());
  add_lib_option(app, common);
  add_max_result_option(app, common);
  const StepOptions steps = {
      {add_step(app, "--drive", "map DOS drive X: to directory DIR", "X=DIR"),
       CallStep::Kind::Drive},
      {add_step(app, "--use", "open TABLE in the next free work area (alias: its stem)",
                "[ALIAS=]TABLE"),
       CallStep::Kind::Use},
      {add_step(app, "--select", "make AREA current (number, letter, alias)", "AREA"),
       CallStep::Kind::Select},
      {add_step(app, "--goto", "go to record RECNO (of AREA, else current)", "[AREA=]RECNO"),
       CallStep::Kind::Goto},
  };
  auto a = std::make_shared<CallArgs>();
  app.add_flag("--raw", a->raw, "write a STRING result's bytes as they are, nothing else");
  std::vector<std::string> options;
  for (const CLI::Option* o : app.get_options()) {
    for (const auto& l : o->get_lnames()) options.push_back("--" + l);
  }
  return {.check =
              [&app, steps, options, a](Job& job) {
                a->steps = steps_in_order(app, steps);
                a->words = app.remaining();
                return check(job.ctx, *a, options);
              },
          .run = [a](Job& job) { return run(job.ctx, *a); }};
}

}  // namespace

extern const Command kCallCommand{"call", "Call one function and print its result", help(),
                                  kNeedLibrary, setup};

}  // namespace udf::host
