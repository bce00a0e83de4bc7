// The parser built from the table of commands: options, help, version, and
// one line with what to type instead for anything it cannot take.
#include <algorithm>
#include <memory>

#include "host/cli/command.hpp"
#include "host/cli/driver.hpp"
#include "host/cli/many.hpp"
#include "host/common/ascii.hpp"
#include "host/common/messages.hpp"
#include "host/common/status.hpp"
#include "udf/version.h"

namespace udf::host {
namespace {

constexpr const char* kVersion = "udf " UDF_DLL_VERSION;

constexpr const char* kMainFooter =
    R"(Examples (from the top of the source tree; udf demo needs no files):
  udf demo
  udf struct tests/fixtures/host_dates.dbf
  udf dates tests/fixtures/host_dates.dbf BORN DIED --header -o dates.csv
  udf call UnPackDate x"BEC0A1"

'udf COMMAND --help' explains a command; 'udf --help-all' shows them all.)";

// Only long names are collected, each with "--", as candidates for the did-you-mean hint.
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
  // The last parsed subcommand is where the parse stopped, so its options and name are used in the
  // message.
  const CLI::App& where = subs.empty() ? app : *subs.back();
  const std::string command = subs.empty() ? "" : where.get_name();
  // With no command parsed, a RequiredError comes from require_subcommand(1).
  if (subs.empty() && dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
    return usage_error("a COMMAND is needed", "");
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    for (const auto& arg : where.remaining()) {
      // The first word that looks like an option is named, cut at '='. Example: "--outptu=x.csv"
      // is reported as --outptu, with the nearest long option suggested.
      if (arg.size() > 1 && arg[0] == '-') {
        const std::string name = arg.substr(0, arg.find('='));
        return usage_error(
            "unknown option " + name + did_you_mean(nearest_of(name, option_names(where))),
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
int unknown_command(const std::string& word, std::span<const Command* const> commands) {
  std::vector<std::string> names;
  for (const Command* c : commands) names.emplace_back(c->name);
  // A missing word, an option or a known name passes, so only a bare unknown word is reported
  // here, before CLI11 would call it an extra argument.
  if (word.empty() || word[0] == '-' ||
      std::find(names.begin(), names.end(), word) != names.end()) {
    return kGoOn;
  }
  return usage_error("unknown command " + word + did_you_mean(nearest_of(word, names)), "");
}

// A command's option written before the command ("udf --lib X call F"):
// the right order to type, not "unexpected argument".
int option_before_command(const std::vector<std::string>& args,
                          std::span<const Command* const> commands) {
  const std::string& first = args.front();
  // Only a leading option counts, and not the main parser's own help and version flags.
  if (first.size() < 2 || first[0] != '-' || first == "--help" || first == "-h" ||
      first == "--help-all" || first == "--version") {
    return kGoOn;
  }
  // Example: "udf --lib X call F" finds "call" and answers "options go after the command: udf call
  // --lib ...".
  for (const std::string& word : args) {
    for (const Command* c : commands) {
      if (word == c->name) {
        std::string message = "options go after the command: udf ";
        message.append(word).append(" ").append(first.substr(0, first.find('='))).append(" ...");
        return usage_error(message, word);
      }
    }
  }
  return kGoOn;
}

void configure(CLI::App& app) {
  app.set_version_flag("--version", kVersion);
  app.set_help_all_flag("--help-all", "Print help for every command and exit");
  // Exactly one command per run. Without one, the parse throws RequiredError, which parse_failure
  // words itself.
  app.require_subcommand(1);
  // One syntax on every system: on Windows, CLI11 would take /path for /option.
  app.allow_windows_style_options(false);
  app.footer(kMainFooter);
  app.formatter(std::make_shared<Formatter>());
  app.get_formatter()->column_width(28);
}

// The parser of every command, the runners its setups gave.
struct Parser {
  CLI::App app{"udf - use UDF-DLL's functions on DBF tables and DBV memo files", "udf"};
  std::vector<std::pair<CLI::App*, Runner>> runners;

  Parser(std::span<const Command* const> commands, CommonOptions& common) {
    configure(app);
    for (const Command* c : commands) {
      CLI::App* sub = app.add_subcommand(std::string(c->name), std::string(c->summary));
      sub->footer(std::string(c->help));
      // setup runs once for each parser, so every Parser's runners are bound to that parser's own
      // CommonOptions.
      runners.emplace_back(sub, c->setup(*sub, common));
    }
  }
  // The chosen command's index, or -1 for none; throws CLI's errors.
  std::ptrdiff_t parse(const std::vector<std::string>& args) {
    // CLI11's vector overload takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
    const auto chosen = std::find_if(runners.begin(), runners.end(),
                                     [](const auto& r) { return r.first->parsed(); });
    // The index matches the order of `commands`, since runners were added in that order.
    return chosen == runners.end() ? -1 : chosen - runners.begin();
  }
};

// TABLE... as one table, as today, or each of several with options of its own.
int drive_tables(const Command& command, std::span<const Command* const> commands,
                 const std::vector<std::string>& args, Context& ctx, CommonOptions& common,
                 const Runner& runner) {
  std::vector<std::string> tables;
  if (const std::string why = expand_tables(common.tables, common.tables_from, tables);
      !why.empty()) {
    error_line("udf: " + why);
    return kExitBadInput;
  }
  if (tables.empty()) return usage_error("TABLE is required", command.name);
  // One table given directly as the only operand runs as a single-table command. One table found
  // in a folder or a list goes through run_tables instead.
  if (tables.size() == 1 && tables == common.tables) {
    common.table = tables.front();
    return drive(command, runner, ctx, common);
  }
  std::string output = common.output;
  // The output is checked once, with the first table's name, on a copy of -o, so a bad -o stops
  // the run as a usage error before any table runs.
  if (const std::string why = runner.for_table(table_names(tables).front(), output); !why.empty()) {
    return usage_error(why, command.name);
  }
  return run_tables(tables, [&](const std::string& table, const std::string& name) {
    // Each table gets fresh options and runners, parsed again from the same args, so no state from
    // one table's run reaches the next. These args parsed once already, so the index is that of
    // the command.
    CommonOptions fresh;
    Parser parser(commands, fresh);
    const auto at = static_cast<std::size_t>(parser.parse(args));
    const Runner& own = parser.runners[at].second;
    fresh.table = table;
    if (const std::string why = own.for_table(name, fresh.output); !why.empty()) {
      // A refused table counts as that table's failure. run_tables still goes on to the others.
      return bad_input(table, why);
    }
    return drive(command, own, ctx, fresh);
  });
}

}  // namespace

int run_command_line(Context& ctx, std::span<const Command* const> commands,
                     const std::vector<std::string>& args) {
  if (!args.empty()) {
    // These checks run before CLI11, so these mistakes get udf's own wording.
    if (const int status = unknown_command(args.front(), commands); status != kGoOn) return status;
    if (const int status = option_before_command(args, commands); status != kGoOn) return status;
  }
  CommonOptions common;
  Parser parser(commands, common);
  std::ptrdiff_t chosen = -1;
  try {
    chosen = parser.parse(args);
  } catch (const CLI::Success& e) {
    return parser.app.exit(e);
  } catch (const CLI::ParseError& e) {
    return parse_failure(e, parser.app);
  }
  if (chosen < 0) return usage_error("a COMMAND is needed", "");
  const auto& [sub, runner] = parser.runners[static_cast<std::size_t>(chosen)];
  if (!common.lib.empty()) ctx.lib = common.lib;
  // 0 leaves the context's limit as it is. Example: --max-result 256 gives 256 << 20 bytes.
  if (common.max_result_mib != 0) ctx.max_result = common.max_result_mib << 20;
  for (const auto& d : common.drives) {
    // A malformed X=DIR stops the run as a usage error of the chosen command.
    if (!map_drive(d)) {
      return usage_error("--drive takes X=DIR, e.g. --drive C=/srv/dbf", sub->get_name());
    }
  }
  const Command& command = *commands[static_cast<std::size_t>(chosen)];
  // Commands that take several tables go through drive_tables, which needs the raw args to parse
  // again for each table.
  if (command.needs & kNeedTables)
    return drive_tables(command, commands, args, ctx, common, runner);
  return drive(command, runner, ctx, common);
}

}  // namespace udf::host
