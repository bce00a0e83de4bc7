// One udf command: its name, summary, help with examples, options and run,
// in a file of its own here. The parser is built from the table of them
// (table.cpp), so adding a command is adding a file and a row.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/commands.hpp"
#include "host/record_job.hpp"

namespace udf::host {

// The run of a command, bound to its parsed options.
using Runner = std::function<int(Context&)>;

// Options every command may take the same way.
struct CommonOptions {
  std::string lib;
  std::vector<std::string> drives;
};

struct Command {
  std::string_view name;
  std::string_view summary;
  std::string_view help;  // after the options: what it does, then examples
  // Adds the command's options to `app`; the run reads them once parsed.
  Runner (*setup)(CLI::App& app, CommonOptions& common);
};

// Every command, in the order --help lists them.
std::span<const Command* const> all_commands();

// Parses ARGS (without the program name) with the table's parser and runs
// the command they name; the exit status.
int run_command_line(Context& ctx, const std::vector<std::string>& args);

void add_lib_option(CLI::App& app, CommonOptions& common);
void add_drive_option(CLI::App& app, CommonOptions& common);
// --record N, kept as typed so that any text gets a fitting message.
CLI::Option* add_record_option(CLI::App& app, std::optional<std::string>& record,
                               std::string_view what);

// --deleted, --from, --to (and --recno), for the commands that read every
// record; --deleted defaults to what `s` holds.
void add_selection_options(CLI::App& app, SelectionArgs& s, bool with_recno = true);

// The record --record names, checked against the table's `count`: -1 with
// `out` set, or the exit status after the message.
int checked_record(const std::optional<std::string>& text, uint32_t count, std::string_view table,
                   std::string_view command, uint32_t& out);

// "udf: MESSAGE" and where to read more; returns kExitUsage.
int usage_error(std::string_view message, std::string_view command);

}  // namespace udf::host
