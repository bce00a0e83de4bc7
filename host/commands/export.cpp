// udf export: every record of a table, each field by its type.
#include "host/export.hpp"

#include <memory>

#include "host/commands/command.hpp"

namespace udf::host {
namespace {

constexpr const char* kHelp =
    R"(Writes the records of a table, each field by its type: C and V as text
(trailing blanks removed), N and F as numbers, D as ISO dates, L as true or
false, I and + as integers, B and O as doubles, Y as currency with four
decimals, T and @ as date and time, any other type as hex. Text is decoded to
UTF-8 from the code page --encoding names, else a .cpg file beside the table,
else its language-driver byte; a table that names none is read as a sample of
its text reads best (UTF-8, 850 or 1252; udf struct says which and why).
--raw keeps the bytes. Fields named by
--dates are written as the text UnPack3Bytes2Date gives for them, fields named
by --memo as the memo text ReadDBVFromPointer2Memo reads from the DBV file.

CSV follows RFC 4180: a header row, CR LF, quotes only where needed, an empty
field for no value. JSON Lines: one object per line. JSON: one array. Deleted
records are left out unless --deleted says otherwise. When the file ends inside
a record, the whole records are written and one warning names the file. The
output (-o) is written as for udf dates: whole or not at all, never over an
input.

Examples:
  udf export tests/fixtures/table_cp850.dbf
  udf export tests/fixtures/table_vfp.dbf --format jsonl --deleted all --recno
  udf export tests/fixtures/host_dates.dbf --fields ID,BORN,NOTES --dates BORN --memo NOTES
  udf export tests/fixtures/table_cp1251.dbf --format json --from 2 --to 3 -o cities.json)";

Runner setup(CLI::App& app, CommonOptions& common) {
  auto a = std::make_shared<ExportArgs>();
  app.add_option("TABLE", a->table, "the DBF table")->required();
  app.add_option("-o,--output", a->output, "write to FILE, '-' for standard output (the default)")
      ->type_name("FILE");
  app.add_option("--format", a->format, "csv (the default), jsonl or json")
      ->check(CLI::IsMember({"csv", "jsonl", "json"}));
  app.add_option("--fields", a->fields, "only these fields, in this order")
      ->delimiter(',')
      ->type_name("A,B");
  app.add_option("--dates", a->dates, "these fields as packed dates")
      ->delimiter(',')
      ->type_name("F,...");
  app.add_option("--memo", a->memos, "these fields as DBV memo texts")
      ->delimiter(',')
      ->type_name("F,...");
  add_selection_options(app, a->selection);
  app.add_option("--encoding", a->encoding, "the code page of the text (e.g. 1252, cp850)")
      ->type_name("NAME");
  app.add_flag("--raw", a->raw, "text as its bytes, not decoded");
  add_drive_option(app, common);
  add_lib_option(app, common);
  return [a](Context& ctx) { return run_export(ctx, *a); };
}

}  // namespace

extern const Command kExportCommand{"export", "Write every record, each field by its type", kHelp,
                                    setup};

}  // namespace udf::host
