// udf memo: memo texts from the DBV file beside a table, read by the
// library's ReadDBVFromPointer2Memo record by record; or, for an M, G or P
// field with a .dbt or .fpt file beside the table, from that file.
#include <memory>
#include <string>
#include <vector>

#include "host/cli/options.hpp"
#include "host/common/ascii.hpp"
#include "host/common/status.hpp"
#include "host/library/memo_files.hpp"
#include "host/library/memo_reader.hpp"

namespace udf::host {
namespace {

constexpr const char* kHelp =
    R"(Writes the memo text of one record as it is (ReadDBVFromPointer2Memo), or with
--all one CSV line per record: record number, memo text in double quotes with
quotes doubled, CR LF: every record, deleted ones included, unless --deleted
skip (or only) says otherwise; --from and --to choose a range of record
numbers. The output (-o) is written as udf dates writes it. An M, G or P field
of a table with a .dbt or .fpt file beside it is read from that file (pictures
and objects as hex; a memo that cannot be read is empty, with a warning).

Examples:
  udf memo tests/fixtures/host_dates.dbf NOTES --record 2
  udf memo tests/fixtures/host_dates.dbf NOTES --all -o notes.csv
  udf memo tests/fixtures/host_dates.dbf NOTES --all --deleted skip --to 2
  udf memo tests/fixtures/memo_fp.dbf NOTE --all)";

struct Args {
  std::string field;
  std::optional<std::string> record;
  bool all = false;
  SelectionArgs selection;
  // What the checks found, for the run.
  uint32_t first = 1;
  std::unique_ptr<MemoReader> memos;
  // A memo file of the DBF library's, in place of the DBV reader.
  std::unique_ptr<MemoFiles> memo_files;
  dbf::Column::Compute memo_file_text;
  std::string scratch;
};

// Record recno's memo text, `record` its bytes.
std::string_view memo_text(Args& a, uint32_t recno, std::span<const uint8_t> record) {
  if (!a.memo_files) return a.memos->text(recno);
  return a.memo_file_text(recno, record, a.scratch).text;
}

// A memo field with a .dbt or .fpt file beside the table is read from it.
void open_memo_file(Job& job, Args& a) {
  const dbf::Field& f = job.stream.header.fields[job.fields.front().pos - 1];
  if (!dbf::memo::is_memo_field(f)) return;
  auto files = std::make_unique<MemoFiles>(job.table, job.stream.header);
  if (files->path().empty()) return;
  a.memo_file_text = files->column(f);
  job.inputs.push_back(files->path());
  a.memo_files = std::move(files);
}

// The record is there, the library has the functions, the memo file opens:
// kGoOn, or the status.
int check_memo(Job& job, Args& a) {
  if (!a.all) {
    if (const int s = checked_record(a.record, RecCount(), job.table, "memo", a.first);
        s != kGoOn) {
      return s;
    }
  }
  open_memo_file(job, a);
  if (a.memo_files) return kGoOn;
  a.memos = std::make_unique<MemoReader>(job.ctx, a.field);
  return a.memos->check(job.inputs);
}

int write_memos(const Job& job, Args& a) {
  Output& out = *job.out;
  if (!a.all && !a.memo_files) return out.written(out.write(a.memos->text(a.first)));
  const StreamTable& t = job.stream;
  dbf::Selection sel{dbf::Deleted::All, a.first, a.first};
  if (a.all) {
    if (const int s = selection_of(a.selection, t.whole_records, job.table, "memo", sel);
        s != kGoOn) {
      return s;
    }
  }
  Progress progress("udf memo", t.whole_records, 20000);
  RuntimeSource source(t.handle);
  std::string line;
  bool ok = true;
  const bool read = dbf::for_each_record(source, t.header, t.whole_records, sel,
                                         [&](uint32_t recno, std::span<const uint8_t> rec) {
                                           const std::string_view text = memo_text(a, recno, rec);
                                           if (!a.all) return ok = out.write(text);
                                           line = std::to_string(recno) + ",";
                                           append_csv_quoted(line, text);
                                           line += "\r\n";
                                           ok = out.write(line);
                                           progress.update(recno);
                                           return ok;
                                         });
  if (a.memo_files) a.memo_files->report();
  if (!read) read_failed(job.table);
  return out.written(read && ok);
}

Runner setup(CLI::App& app, CommonOptions& common) {
  auto a = std::make_shared<Args>();
  add_table_operand(app, common);
  add_field_operand(app, common, a->field, "the field that holds the memo pointer");
  CLI::Option* rec = add_record_option(app, a->record, "the record (default 1)");
  rec->excludes(app.add_flag("--all", a->all, "every record, as CSV"));
  add_output_option(app, common);
  add_selection_options(app, a->selection, false);
  add_drive_option(app, common);
  add_lib_option(app, common);
  return {.prepare = [a](Job& job) { return check_memo(job, *a); },
          .run = [a](Job& job) { return write_memos(job, *a); }};
}

}  // namespace

extern const Command kMemoCommand{"memo", "Write memo texts from the DBV file", kHelp,
                                  kNeedTable | kNeedWholeRecords | kNeedLibrary | kNeedOutput,
                                  setup};

}  // namespace udf::host
