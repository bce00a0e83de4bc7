// udf dump: records field by field, each value beside its raw bytes, read
// by the streaming reader.
#include <cstdio>
#include <map>
#include <memory>

#include "host/cli/options.hpp"
#include "host/common/messages.hpp"
#include "host/common/status.hpp"
#include "host/library/memo_files.hpp"
#include "host/views/show.hpp"

namespace udf::host {
namespace {

constexpr const char* kHelp =
    R"(For each field: its value, then its raw bytes as hex (or bits). Values are read
as udf export reads them: text decoded from the table's code page (--encoding
names another, --raw keeps the bytes) and shown in double quotes with JSON's
escapes; numbers, dates, logicals and the FoxPro types by their type; memo
fields by the text in the .dbt or .fpt file beside the table; NIL for no
value, as for a Visual FoxPro field that its table's hidden _NullFlags field
flags null (that field shows its bytes alone). On a terminal, long fields'
bytes are cut to its width unless --full. Deleted records are marked. Without
--record or --all: record 1. With --all, --deleted, --from and --to choose the
records; a progress bar shows on a large table when the output is not the
terminal. When the file ends inside a record, its whole records are shown and
one warning names the file.

Examples:
  udf dump tests/fixtures/host_dates.dbf --record 2
  udf dump tests/fixtures/host_dates.dbf --record 3 --fields NAME,BORN --bits
  udf dump tests/fixtures/table_vfp.dbf --all --full)";

struct Args {
  std::optional<std::string> record;
  bool all = false;
  bool bits = false;
  bool full = false;
  std::vector<std::string> fields;
  SelectionArgs selection;
  TextArgs text;
  // What the checks found, for the run.
  std::vector<const dbf::Field*> shown;
  std::optional<dbf::TextDecoder> decoder;
  dbf::Selection records;
  std::unique_ptr<MemoFiles> memo_files;
  std::map<const dbf::Field*, dbf::Column::Compute> memos;  // of the memo fields shown
};

// The fields, the decoder and the records to show: kGoOn, or the status.
int check(Job& job, Args& a) {
  const StreamTable& t = job.stream;
  std::vector<FieldInfo> infos = current_fields();
  if (std::string why; !a.fields.empty() && !resolve_fields(a.fields, infos, why)) {
    return bad_input(job.table, why);
  }
  a.shown.reserve(infos.size());
  for (const FieldInfo& f : infos) a.shown.push_back(&t.header.fields[f.pos - 1]);
  a.memo_files = std::make_unique<MemoFiles>(job.table, t.header);
  for (const dbf::Field* f : a.shown) {
    if (dbf::memo::is_memo_field(*f)) a.memos[f] = a.memo_files->column(*f);
  }
  std::string why;
  a.decoder = text_decoder(job, a.text, why);
  if (!a.decoder) return bad_input(job.table, why);
  if (a.all) return selection_of(a.selection, t.whole_records, job.table, "dump", a.records);
  uint32_t r = 0;
  if (const int s = checked_record(a.record, t.whole_records, job.table, "dump", r); s != kGoOn) {
    return s;
  }
  a.records.from = a.records.to = r;
  return kGoOn;
}

int show(const Job& job, const Args& a) {
  const StreamTable& t = job.stream;
  const ShowOptions how{a.bits, a.full ? 0 : os::stdout_columns()};
  Progress progress("udf dump", t.whole_records, os::stdout_columns() > 0 ? UINT64_MAX : 20000);
  RuntimeSource source(t.handle);
  bool first = true;
  const ValueOf value_of = [&a](const dbf::Field& f, uint32_t recno, std::span<const uint8_t> rec,
                                std::string& scratch) {
    const auto memo = a.memos.find(&f);
    return memo != a.memos.end() ? memo->second(recno, rec, scratch) : dbf::decode(f, rec, scratch);
  };
  const bool read = dbf::for_each_record(source, t.header, t.whole_records, a.records,
                                         [&](uint32_t recno, std::span<const uint8_t> rec) {
                                           const std::string text =
                                               show_record(rec, recno, t.whole_records, a.shown,
                                                           *a.decoder, how, value_of);
                                           if (!first) std::fputc('\n', stdout);
                                           first = false;
                                           std::fwrite(text.data(), 1, text.size(), stdout);
                                           if ((recno & 0x3FF) == 0) progress.update(recno);
                                           return std::ferror(stdout) == 0;
                                         });
  if (first && a.all) std::printf("No records.\n");
  a.memo_files->report();
  return read ? kExitOk : read_failed(job.table);
}

Runner setup(CLI::App& app, CommonOptions& common) {
  auto a = std::make_shared<Args>();
  add_table_operand(app, common);
  CLI::Option* rec = add_record_option(app, a->record, "the record to show (default 1)");
  rec->excludes(app.add_flag("--all", a->all, "every record"));
  app.add_flag("--bits", a->bits, "bytes as bits instead of hex");
  app.add_flag("--full", a->full, "every byte, however long the line");
  add_fields_option(app, a->fields);
  add_selection_options(app, a->selection, false);
  add_text_options(app, a->text);
  add_drive_option(app, common);
  return {.check = [a](Job& job) { return check(job, *a); },
          .run = [a](Job& job) { return show(job, *a); }};
}

}  // namespace

extern const Command kDumpCommand{"dump", "Show records' values beside their raw bytes", kHelp,
                                  kNeedTable | kNeedWholeRecords, setup};

}  // namespace udf::host
