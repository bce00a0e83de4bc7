// The table of udf's commands, and the parser built from it.
#include <algorithm>
#include <memory>

#include "host/commands/command.hpp"
#include "host/literal.hpp"
#include "udf/version.h"

namespace udf::host {

extern const Command kStructCommand;
extern const Command kDumpCommand;
extern const Command kDatesCommand;
extern const Command kMemoCommand;
extern const Command kCallCommand;
extern const Command kShellCommand;
extern const Command kDemoCommand;
extern const Command kExportDeceasedCommand;
extern const Command kExportCommand;

namespace {

constexpr const char* kVersion = "udf " UDF_DLL_VERSION;

constexpr const Command* kCommands[] = {
    &kDemoCommand,   &kStructCommand, &kDumpCommand,  &kDatesCommand,          &kMemoCommand,
    &kExportCommand, &kCallCommand,   &kShellCommand, &kExportDeceasedCommand,
};

constexpr const char* kMainFooter =
    R"(Examples (from the top of the source tree; udf demo needs no files):
  udf demo
  udf struct tests/fixtures/host_dates.dbf
  udf dates tests/fixtures/host_dates.dbf BORN DIED --header -o dates.csv
  udf call UnPackDate x"BEC0A1"

'udf COMMAND --help' explains a command; 'udf --help-all' shows them all.)";

std::vector<std::string> option_names(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* o : app.get_options()) {
    for (const auto& l : o->get_lnames()) names.push_back("--" + l);
  }
  return names;
}

// A parse error as one line that says what to type instead.
int parse_failure(const CLI::ParseError& e, const CLI::App& app) {
  const auto subs = app.get_subcommands();
  const CLI::App& where = subs.empty() ? app : *subs.back();
  const std::string command = subs.empty() ? "" : where.get_name();
  if (subs.empty() && dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
    return usage_error("a COMMAND is needed", "");
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    for (const auto& arg : where.remaining()) {
      if (arg.size() > 1 && arg[0] == '-') {
        const std::string name = arg.substr(0, arg.find('='));
        const std::string hint = nearest_of(name, option_names(where));
        return usage_error(
            "unknown option " + name + (hint.empty() ? "" : " (did you mean " + hint + "?)"),
            command);
      }
    }
    return usage_error("unexpected argument " + where.remaining().front(), command);
  }
  return usage_error(e.what(), command);
}

// "udf call" takes FUNCTION and its ARGs through as they are, so CLI11
// cannot know to show them.
class Formatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App* app, std::string name) const override {
    if (app->get_parent() == nullptr) return "Usage: udf COMMAND [OPTIONS] [ARGS]\n";
    if (app->get_name() == "call") return "Usage: udf call [OPTIONS] FUNCTION [ARG]...\n";
    return CLI::Formatter::make_usage(app, std::move(name));
  }
};

// An unknown command is a typo to name, not a missing one.
int unknown_command(const std::string& word) {
  std::vector<std::string> names;
  for (const Command* c : kCommands) names.emplace_back(c->name);
  if (word.empty() || word[0] == '-' ||
      std::find(names.begin(), names.end(), word) != names.end()) {
    return -1;
  }
  const std::string hint = nearest_of(word, names);
  return usage_error(
      "unknown command " + word + (hint.empty() ? "" : " (did you mean " + hint + "?)"), "");
}

}  // namespace

std::span<const Command* const> all_commands() { return kCommands; }

int usage_error(std::string_view message, std::string_view command) {
  error_line("udf: " + std::string(message) + "\nTry 'udf " + std::string(command) +
             (command.empty() ? "" : " ") + "--help' for more.");
  return kExitUsage;
}

int run_command_line(Context& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) {
    if (const int status = unknown_command(args.front()); status >= 0) return status;
  }
  CLI::App app{"udf - use UDF-DLL's functions on DBF tables and DBV memo files", "udf"};
  app.set_version_flag("--version", kVersion);
  app.set_help_all_flag("--help-all", "Print help for every command and exit");
  app.require_subcommand(1);
  // One syntax on every system: on Windows, CLI11 would take /path for /option.
  app.allow_windows_style_options(false);
  app.footer(kMainFooter);
  app.formatter(std::make_shared<Formatter>());
  app.get_formatter()->column_width(28);
  CommonOptions common;
  std::vector<std::pair<CLI::App*, Runner>> runners;
  for (const Command* c : kCommands) {
    CLI::App* sub = app.add_subcommand(std::string(c->name), std::string(c->summary));
    sub->footer(std::string(c->help));
    runners.emplace_back(sub, c->setup(*sub, common));
  }
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return parse_failure(e, app);
  }
  const auto chosen =
      std::find_if(runners.begin(), runners.end(), [](const auto& r) { return r.first->parsed(); });
  if (chosen == runners.end()) return usage_error("a COMMAND is needed", "");
  if (!common.lib.empty()) ctx.lib = common.lib;
  for (const auto& d : common.drives) {
    if (!map_drive(d)) {
      return usage_error("--drive takes X=DIR, e.g. --drive C=/srv/dbf", chosen->first->get_name());
    }
  }
  return chosen->second(ctx);
}

void add_lib_option(CLI::App& app, CommonOptions& common) {
  app.add_option("--lib", common.lib,
                 "load UDF-DLL from PATH (default: the one installed with udf)")
      ->type_name("PATH");
}

void add_drive_option(CLI::App& app, CommonOptions& common) {
  app.add_option("--drive", common.drives, "map DOS drive X: to directory DIR (repeatable)")
      ->type_name("X=DIR")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

void add_selection_options(CLI::App& app, SelectionArgs& s, bool with_recno) {
  app.add_option("--deleted", s.deleted,
                 "deleted records: skip, only or all (default " + s.deleted + ")")
      ->check(CLI::IsMember({"skip", "only", "all"}))
      ->type_name("WHICH");
  app.add_option("--from", s.from, "the first record to read (from 1)")->type_name("N");
  app.add_option("--to", s.to, "the last record to read")->type_name("M");
  if (with_recno) app.add_flag("--recno", s.recno, "first a column of record numbers");
}

CLI::Option* add_record_option(CLI::App& app, std::optional<std::string>& record,
                               std::string_view what) {
  return app.add_option("--record", record, std::string(what))->type_name("N");
}

int checked_record(const std::optional<std::string>& text, uint32_t count, std::string_view table,
                   std::string_view command, uint32_t& out) {
  out = 1;
  if (text) {
    const std::string& t = *text;
    const std::size_t digits_from = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    const bool whole =
        t.size() > digits_from && std::all_of(t.begin() + static_cast<std::ptrdiff_t>(digits_from),
                                              t.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!whole) return usage_error("--record takes a record number, e.g. --record 2", command);
    const std::string_view digits = std::string_view(t).substr(digits_from);
    const std::size_t lead = std::min(digits.find_first_not_of('0'), digits.size());
    const std::string_view n = digits.substr(lead);
    out = (t[0] == '-' || n.empty() || n.size() > 10 || std::stoull(std::string(n)) > count)
              ? 0
              : static_cast<uint32_t>(std::stoul(std::string(n)));
  }
  if (out >= 1 && out <= count) return -1;
  return bad_input(table, "record " + (text ? *text : "1") + " is out of range (the table has " +
                              std::to_string(count) + " record" + (count == 1 ? "" : "s") + ")");
}

}  // namespace udf::host
