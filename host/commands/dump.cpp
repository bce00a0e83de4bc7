// udf dump: records field by field, each value beside its raw bytes, read
// by the streaming reader.
#include <cstdio>
#include <memory>

#include "host/commands/command.hpp"
#include "host/export.hpp"
#include "host/views/show.hpp"

namespace udf::host {
namespace {

constexpr const char* kHelp =
    R"(For each field: its value, then its raw bytes as hex (or bits). Values are read
as udf export reads them: text decoded from the table's code page (--encoding
names another, --raw keeps the bytes) and shown in double quotes with JSON's
escapes; numbers, dates, logicals and the FoxPro types by their type; NIL for
no value. On a terminal, long fields' bytes are cut to its width unless
--full. Deleted records are marked. Without --record or --all: record 1. With
--all, --deleted, --from and --to choose the records; a progress bar shows on
a large table when the output is not the terminal. When the file ends inside
a record, its whole records are shown and one warning names the file.

Examples:
  udf dump tests/fixtures/host_dates.dbf --record 2
  udf dump tests/fixtures/host_dates.dbf --record 3 --fields NAME,BORN --bits
  udf dump tests/fixtures/table_vfp.dbf --all --full)";

struct Args {
  std::string table;
  std::optional<std::string> record;
  bool all = false;
  bool bits = false;
  bool full = false;
  std::vector<std::string> fields;
  SelectionArgs selection;
  std::string encoding;
  bool raw = false;
};

bool show(const StreamTable& t, const dbf::Selection& sel,
          const std::vector<const dbf::Field*>& fields, const dbf::TextDecoder& decoder,
          const Args& a) {
  const ShowOptions how{a.bits, a.full ? 0 : platform::stdout_columns()};
  Progress progress("udf dump", t.whole_records,
                    platform::stdout_columns() > 0 ? UINT64_MAX : 20000);
  RuntimeSource source(t.handle);
  bool first = true;
  const bool read = dbf::for_each_record(
      source, t.header, t.whole_records, sel, [&](uint32_t recno, std::span<const uint8_t> rec) {
        const std::string text = show_record(rec, recno, t.whole_records, fields, decoder, how);
        if (!first) std::fputc('\n', stdout);
        first = false;
        std::fwrite(text.data(), 1, text.size(), stdout);
        if ((recno & 0x3FF) == 0) progress.update(recno);
        return std::ferror(stdout) == 0;
      });
  if (first && a.all) std::printf("No records.\n");
  return read;
}

int run(Context& ctx, const Args& a) {
  const CommandTable ct(ctx, a.table);
  if (!ct.ok()) return bad_input(a.table, ct.why());
  StreamTable t;
  if (std::string why = stream_table(t); !why.empty()) return bad_input(a.table, why);
  std::vector<const dbf::Field*> fields;
  std::vector<FieldInfo> infos = current_fields();
  if (std::string why; !a.fields.empty() && !resolve_fields(a.fields, infos, why)) {
    return bad_input(a.table, why);
  }
  fields.reserve(infos.size());
  for (const FieldInfo& f : infos) fields.push_back(&t.header.fields[f.pos - 1]);
  std::string why;
  const auto decoder = text_decoder(a.table, t, a.encoding, a.raw, why);
  if (!decoder) return bad_input(a.table, why);
  dbf::Selection sel;
  if (a.all) {
    selection_of(a.selection, sel);
  } else {
    uint32_t r = 0;
    if (const int s = checked_record(a.record, t.whole_records, a.table, "dump", r); s >= 0) {
      return s;
    }
    sel.from = sel.to = r;
  }
  warn_if_truncated(a.table, t);
  return show(t, sel, fields, *decoder, a) ? kExitOk : (read_failed(a.table), kExitBadInput);
}

Runner setup(CLI::App& app, CommonOptions& common) {
  auto a = std::make_shared<Args>();
  app.add_option("TABLE", a->table, "the DBF table")->required();
  CLI::Option* rec = add_record_option(app, a->record, "the record to show (default 1)");
  rec->excludes(app.add_flag("--all", a->all, "every record"));
  app.add_flag("--bits", a->bits, "bytes as bits instead of hex");
  app.add_flag("--full", a->full, "every byte, however long the line");
  app.add_option("--fields", a->fields, "only these fields, in this order")
      ->delimiter(',')
      ->type_name("A,B");
  add_selection_options(app, a->selection, false);
  app.add_option("--encoding", a->encoding, "the code page of the text (e.g. 1252, cp850)")
      ->type_name("NAME");
  app.add_flag("--raw", a->raw, "text as its bytes, not decoded");
  add_drive_option(app, common);
  return [a](Context& ctx) { return run(ctx, *a); };
}

}  // namespace

extern const Command kDumpCommand{"dump", "Show records' values beside their raw bytes", kHelp,
                                  setup};

}  // namespace udf::host
