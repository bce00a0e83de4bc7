// udf struct: what a maintainer looks for in a table's header, from the DBF
// library, with the deleted records counted by the streaming reader.
#include <cstdio>
#include <memory>

#include "dbf/describe.hpp"
#include "host/cli/options.hpp"
#include "host/common/status.hpp"
#include "host/views/describe.hpp"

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
the record (byte 0 is the deletion flag). --json gives the same as one JSON
object. A table named by a DOS path needs its drive mapped.

Examples:
  udf struct tests/fixtures/host_dates.dbf
  udf struct --json tests/fixtures/table_vfp.dbf
  udf struct --drive C=tests/fixtures 'C:\HOST_DATES.DBF')";

// Prints the table's dialect, last update, code page (`encoding` when not
// empty) and what chose it, record counts, sizes, memo files and fields, as
// text or as one JSON object.
int show_structure(const Job& job, bool json, const std::string& encoding) {
  const StreamTable& t = job.stream;
  dbf::TableFacts f;
  f.path = job.table;
  f.header = t.header;
  f.file_size = t.file_size;
  f.mended = t.mended;
  f.last_byte = t.last_byte;
  f.ansi = rt_as_logic(RtValue(DbInfo(RT_DBI_ANSI)).ptr()) != 0;
  RuntimeSource source(t.handle);
  const bool read =
      dbf::for_each_record(source, t.header, t.whole_records, {dbf::Deleted::Only, 1, UINT32_MAX},
                           [&f](uint32_t, auto) { return ++f.deleted > 0; });
  if (!read) return read_failed(job.table);
  f.memo_files = dbf::memo_files_beside(os_path(job.table));
  f.code_page = code_page_choice(job, encoding);
  auto names = dbf::TextDecoder::open(f.code_page.name);
  f.code_page_known = names.has_value();
  if (!names) names = dbf::TextDecoder::raw();
  std::string text;
  if (json) {
    text = dbf::describe_json(f, *names);
  } else {
    text = describe_text(f, *names);
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return kExitOk;
}

Runner setup(CLI::App& app, CommonOptions& common) {
  add_table_operand(app, common);
  auto json = std::make_shared<bool>(false);
  app.add_flag("--json", *json, "one JSON object, for scripts");
  auto encoding = std::make_shared<std::string>();
  add_encoding_option(app, *encoding);
  add_drive_option(app, common);
  return {.run = [json, encoding](Job& job) { return show_structure(job, *json, *encoding); }};
}

}  // namespace

extern const Command kStructCommand{"struct", "Show a table's header and fields", kHelp, kNeedTable,
                                    setup};

}  // namespace udf::host
