// udf struct: a table's header and fields.
#include <memory>

#include "host/commands/command.hpp"
#include "host/struct_view.hpp"

namespace udf::host {
namespace {

constexpr const char* kHelp =
    R"(Shows the version byte and the dialect it stands for, the date of the last
update, the language-driver byte and its code page, the code page the text is
read in and what chose it (--encoding, a .cpg file beside the table, the
language driver, or a sample of the first records, with the counts it went
by), the ANSI flag, the record count and how many records are deleted, header
and record size, the file size against the size the header implies (for a file
that ends inside a record: how many whole records it holds), the memo files
beside the table, and each field's name, type, width, decimals and offset in
the record (byte 0 is the deletion flag). --json gives the same as one JSON object. A table named by a DOS path needs its drive mapped.

Examples:
  udf struct tests/fixtures/host_dates.dbf
  udf struct --json tests/fixtures/table_vfp.dbf
  udf struct --drive C=tests/fixtures 'C:\HOST_DATES.DBF')";

Runner setup(CLI::App& app, CommonOptions& common) {
  auto table = std::make_shared<std::string>();
  app.add_option("TABLE", *table, "the DBF table")->required();
  auto json = std::make_shared<bool>(false);
  app.add_flag("--json", *json, "one JSON object, for scripts");
  auto encoding = std::make_shared<std::string>();
  app.add_option("--encoding", *encoding, "the code page of the text (e.g. 1252, cp850)")
      ->type_name("NAME");
  add_drive_option(app, common);
  return [table, json, encoding](Context& ctx) {
    return show_structure(ctx, *table, *json, *encoding);
  };
}

}  // namespace

extern const Command kStructCommand{"struct", "Show a table's header and fields", kHelp, setup};

}  // namespace udf::host
