// udf memo: memo texts from the DBV file beside a table, read by the
// library's ReadDBVFromPointer2Memo record by record.
#include <memory>
#include <string>
#include <vector>

#include "host/commands/command.hpp"
#include "host/memo_reader.hpp"
#include "host/record_job.hpp"

namespace udf::host {
namespace {

using udf::rt::Value;

constexpr const char* kHelp =
    R"(Writes the memo text of one record as it is (ReadDBVFromPointer2Memo), or with
--all one CSV line per record: record number, memo text in double quotes with
quotes doubled, CR LF: every record, deleted ones included, unless --deleted
skip (or only) says otherwise; --from and --to choose a range of record
numbers. The output (-o) is written as udf dates writes it.

Examples:
  udf memo tests/fixtures/host_dates.dbf NOTES --record 2
  udf memo tests/fixtures/host_dates.dbf NOTES --all -o notes.csv
  udf memo tests/fixtures/host_dates.dbf NOTES --all --deleted skip --to 2)";

struct Args {
  std::string table;
  std::string field;
  std::optional<std::string> record;
  bool all = false;
  std::string output;
  SelectionArgs selection;
};

// The record is there, the library has the exports, the memo file opens:
// -1, or the status.
int check_memo(const Args& a, std::vector<std::string>& inputs, uint32_t& record,
               MemoReader& memos) {
  if (!a.all) {
    if (const int s = checked_record(a.record, RecCount(), a.table, "memo", record); s >= 0) {
      return s;
    }
  }
  return memos.check(inputs);
}

bool write_memos(const Args& a, uint32_t record, const StreamTable& t, MemoReader& memos,
                 Output& out) {
  if (!a.all) return out.write(memos.text(record));
  dbf::Selection sel;
  selection_of(a.selection, sel);
  Progress progress("udf memo", t.whole_records, 20000);
  RuntimeSource source(t.handle);
  std::string line;
  bool ok = true;
  const bool read = dbf::for_each_record(source, t.header, t.whole_records, sel,
                                         [&](uint32_t recno, std::span<const uint8_t>) {
                                           line = std::to_string(recno) + ",";
                                           append_csv_quoted(line, memos.text(recno));
                                           line += "\r\n";
                                           ok = out.write(line);
                                           progress.update(recno);
                                           return ok;
                                         });
  return read ? ok : read_failed(a.table);
}

Runner setup(CLI::App& app, CommonOptions& common) {
  auto a = std::make_shared<Args>();
  app.add_option("TABLE", a->table, "the DBF table")->required();
  app.add_option("FIELD", a->field, "the field that holds the memo pointer")->required();
  CLI::Option* rec = add_record_option(app, a->record, "the record (default 1)");
  rec->excludes(app.add_flag("--all", a->all, "every record, as CSV"));
  app.add_option("-o,--output", a->output, "write to FILE, '-' for standard output (the default)")
      ->type_name("FILE");
  add_selection_options(app, a->selection, false);
  add_drive_option(app, common);
  add_lib_option(app, common);
  return [a](Context& ctx) {
    auto record = std::make_shared<uint32_t>(1);
    auto memos = std::make_shared<std::unique_ptr<MemoReader>>();
    RecordJob job{a->table, {a->field}, a->output, nullptr, nullptr};
    job.prepare = [a, record, memos](Context& c, std::vector<std::string>& inputs) {
      *memos = std::make_unique<MemoReader>(c, a->field);
      return check_memo(*a, inputs, *record, **memos);
    };
    job.write = [a, record, memos](Context&, const std::vector<FieldInfo>&, const StreamTable& t,
                                   Output& out) {
      return write_memos(*a, *record, t, **memos, out);
    };
    return run_record_job(ctx, job);
  };
}

}  // namespace

extern const Command kMemoCommand{"memo", "Write memo texts from the DBV file", kHelp, setup};

}  // namespace udf::host
