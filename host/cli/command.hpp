// One udf command as the table of them holds it: its name, summary, help
// with examples, what it needs, and a setup that adds its options and
// gives back its run. The driver gives each command what its row says it
// needs, once for all of them, so that a command's own file holds only
// what it does.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/cli/output.hpp"
#include "host/library/session.hpp"
#include "host/library/table_source.hpp"
#include "host/library/work_areas.hpp"

namespace udf::host {

// What a command needs before its run, each provided in this order.
enum Need : unsigned {
  kNeedTable = 1U << 0,    // TABLE opened in a work area of its own (closed after), its header read
  kNeedLibrary = 1U << 1,  // UDF-DLL loaded
  kNeedOutput = 1U << 2,   // -o FILE opened, never over an input; put in place when the run gives 0
  kNeedWholeRecords = 1U << 3,  // it reads whole records: one warning when the file ends inside one
  kNeedTables = 1U << 4,        // TABLE... may be several tables or folders: run once for each
};

// Options every command may take the same way; the driver reads them.
struct CommonOptions {
  std::string lib;
  uint64_t max_result_mib = 0;  // 0: the default
  std::vector<std::string> drives;
  std::string table;                // kNeedTable
  std::vector<std::string> tables;  // kNeedTables: the TABLE operands as given
  std::string tables_from;          // kNeedTables: a file naming more, one a line
  std::vector<std::string> fields;  // kNeedTable: FIELD operands, resolved as the table opens
  std::string output;               // kNeedOutput: "" or "-" for standard output
};

// What the driver hands a command's steps.
struct Job {
  Context& ctx;
  const std::string& table;         // as given
  StreamTable stream;               // kNeedTable: the header, the whole records, the file
  std::vector<FieldInfo> fields;    // kNeedTable: CommonOptions::fields, resolved
  std::vector<std::string> inputs;  // kNeedOutput: files the output must not be
  Output* out = nullptr;            // kNeedOutput
  bool writes_itself = false;       // kNeedOutput: the run writes where -o says (a database)
};

// A step of a command's run: kGoOn to go on (the checks), else the exit status.
using Step = std::function<int(Job&)>;

// For one of several tables: the table's SQL name, and the output, which
// it may set to a file of the table's own; "" or why it is refused.
using ForTable = std::function<std::string(const std::string& name, std::string& output)>;

// A command's run, bound to its parsed options.
struct Runner {
  Step check = nullptr;          // once the table is open, before the library is loaded
  Step prepare = nullptr;        // once the library is loaded, before the output opens
  Step run = nullptr;            // the command itself: the exit status
  ForTable for_table = nullptr;  // kNeedTables: set before each table's run
};

struct Command {
  std::string_view name;
  std::string_view summary;
  std::string_view help;  // after the options: what it does, then examples
  unsigned needs;         // Need flags
  // Adds the command's options to `app`; the run reads them once parsed.
  Runner (*setup)(CLI::App& app, CommonOptions& common);
};

// Parses ARGS (without the program name) with the parser built from
// `commands` and runs the command they name; the exit status.
int run_command_line(Context& ctx, std::span<const Command* const> commands,
                     const std::vector<std::string>& args);

}  // namespace udf::host
