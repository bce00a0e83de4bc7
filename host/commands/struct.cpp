// udf struct: a table's header and fields.
#include <memory>

#include "host/commands/command.hpp"

namespace udf::host {
namespace {

constexpr const char* kHelp =
    R"(Shows version, record count, header size, record size, ANSI flag, and each
field's name, type, width, decimals and offset in the record (byte 0 is the
deletion flag). A table named by a DOS path needs its drive mapped.

Examples:
  udf struct tests/fixtures/host_dates.dbf
  udf struct --drive C=tests/fixtures 'C:\HOST_DATES.DBF')";

Runner setup(CLI::App& app, CommonOptions& common) {
  auto table = std::make_shared<std::string>();
  app.add_option("TABLE", *table, "the DBF table")->required();
  add_drive_option(app, common);
  return [table](Context& ctx) {
    const CommandTable t(ctx, *table);
    if (!t.ok()) return bad_input(*table, t.why());
    print_structure(stdout, *table);
    return kExitOk;
  };
}

}  // namespace

extern const Command kStructCommand{"struct", "Show a table's header and fields", kHelp, setup};

}  // namespace udf::host
