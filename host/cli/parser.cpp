// The parser built from the table of commands: options, help, version, and
// one line with what to type instead for anything it cannot take.
#include <algorithm>
#include <memory>

#include "host/cli/command.hpp"
#include "host/cli/driver.hpp"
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
  if (first.size() < 2 || first[0] != '-' || first == "--help" || first == "-h" ||
      first == "--help-all" || first == "--version") {
    return kGoOn;
  }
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
  app.require_subcommand(1);
  // One syntax on every system: on Windows, CLI11 would take /path for /option.
  app.allow_windows_style_options(false);
  app.footer(kMainFooter);
  app.formatter(std::make_shared<Formatter>());
  app.get_formatter()->column_width(28);
}

}  // namespace

int run_command_line(Context& ctx, std::span<const Command* const> commands,
                     const std::vector<std::string>& args) {
  if (!args.empty()) {
    if (const int status = unknown_command(args.front(), commands); status != kGoOn) return status;
    if (const int status = option_before_command(args, commands); status != kGoOn) return status;
  }
  CLI::App app{"udf - use UDF-DLL's functions on DBF tables and DBV memo files", "udf"};
  configure(app);
  CommonOptions common;
  std::vector<std::pair<CLI::App*, Runner>> runners;
  for (const Command* c : commands) {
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
  if (common.max_result_mib != 0) ctx.max_result = common.max_result_mib << 20;
  for (const auto& d : common.drives) {
    if (!map_drive(d)) {
      return usage_error("--drive takes X=DIR, e.g. --drive C=/srv/dbf", chosen->first->get_name());
    }
  }
  const Command& command = *commands[static_cast<std::size_t>(chosen - runners.begin())];
  return drive(command, chosen->second, ctx, common);
}

}  // namespace udf::host
