// udf memo: memo texts from the DBV file beside a table, read by the
// library's ReadDBVFromPointer2Memo record by record.
#include <memory>
#include <string>
#include <vector>

#include "host/commands/command.hpp"
#include "host/record_job.hpp"

namespace udf::host {
namespace {

using udf::rt::Value;

constexpr const char* kHelp =
    R"(Writes the memo text of one record as it is (ReadDBVFromPointer2Memo), or with
--all one CSV line per record: record number, memo text in double quotes with
quotes doubled, CR LF. The output (-o) is written as udf dates writes it.

Examples:
  udf memo tests/fixtures/host_dates.dbf NOTES --record 2
  udf memo tests/fixtures/host_dates.dbf NOTES --all -o notes.csv)";

std::string file_error_text() {
  const Value text(DosErrString(FError()));
  return std::string(udf::rt::as_string(text.ptr()));
}

// The DBV file's runtime path as the library derives it: the table's drive,
// directory and name (MySplitPath) and ".DBV". Empty when the library lacks
// MySplitPath.
std::string dbv_path(Session& s) {
  const Value path(DbInfo(RT_DBI_FULLPATH));
  const auto split = s.find("MySplitPath", false);
  if (!split) return {};
  CallResult r = s.call(*split, {path.get()});
  const Value result(r.value);
  std::string out;
  for (std::size_t i = 0; i < r.outputs.size(); ++i) {
    const Value part(r.outputs[i]);
    if (i < 3) out += udf::rt::as_string(part.ptr());
  }
  return out + ".DBV";
}

struct Args {
  std::string table;
  std::string field;
  std::optional<std::string> record;
  bool all = false;
  std::string output;
};

// The library, the memo file and the record are there: -1, or the status.
int check_memo(Context& ctx, const Args& a, std::vector<std::string>& inputs, uint32_t& record) {
  if (!a.all) {
    if (const int s = checked_record(a.record, RecCount(), a.table, "memo", record); s >= 0) {
      return s;
    }
  }
  const std::string dbv = dbv_path(ctx.session);
  if (!ctx.session.find("ReadDBVFromPointer2Memo", false) || dbv == ".DBV") {
    return bad_input(ctx.lib.empty() ? default_library_path() : ctx.lib,
                     "the library lacks ReadDBVFromPointer2Memo or MySplitPath");
  }
  // The library answers a missing DBV file with the error text as if it
  // were the memo: ask first, so that it is reported as what it is.
  if (const udf::rt::File f(FOpen(dbv.c_str(), RT_FO_READ)); !f.ok()) {
    return bad_input(dbv, "cannot open the memo file: " + file_error_text());
  }
  inputs.push_back(os_path(dbv));
  return -1;
}

bool write_memos(Context& ctx, const Args& a, uint32_t record, Output& out) {
  // The library leaves the ANSI setting as the table says; put it back.
  const udf::rt::SettingGuard ansi(SetAnsi, -1);
  const auto read = ctx.session.find("ReadDBVFromPointer2Memo", false);
  const RtUsual area = rt_long(static_cast<int32_t>(rt_select()));
  const Value name(rt_string(a.field.data(), static_cast<uint32_t>(a.field.size())));
  const auto memo_of = [&](uint32_t r) {
    DbGoto(r);
    return Value(ctx.session.call(*read, {name.get(), area}).value);
  };
  if (!a.all) return out.write(udf::rt::as_string(memo_of(record).ptr()));
  const uint32_t count = RecCount();
  Progress progress("udf memo", count, 20000);
  std::string line;
  bool ok = true;
  for (uint32_t r = 1; r <= count && ok; ++r) {
    const Value memo = memo_of(r);
    line = std::to_string(r) + ",";
    append_csv_quoted(line, udf::rt::as_string(memo.ptr()));
    line += "\r\n";
    ok = out.write(line);
    progress.update(r);
  }
  return ok;
}

Runner setup(CLI::App& app, CommonOptions& common) {
  auto a = std::make_shared<Args>();
  app.add_option("TABLE", a->table, "the DBF table")->required();
  app.add_option("FIELD", a->field, "the field that holds the memo pointer")->required();
  CLI::Option* rec = add_record_option(app, a->record, "the record (default 1)");
  rec->excludes(app.add_flag("--all", a->all, "every record, as CSV"));
  app.add_option("-o,--output", a->output, "write to FILE, '-' for standard output (the default)")
      ->type_name("FILE");
  add_drive_option(app, common);
  add_lib_option(app, common);
  return [a](Context& ctx) {
    auto record = std::make_shared<uint32_t>(1);
    RecordJob job{a->table, {a->field}, a->output, nullptr, nullptr};
    job.prepare = [a, record](Context& c, std::vector<std::string>& inputs) {
      return check_memo(c, *a, inputs, *record);
    };
    job.write = [a, record](Context& c, const std::vector<FieldInfo>& /*f*/, Output& out) {
      return write_memos(c, *a, *record, out);
    };
    return run_record_job(ctx, job);
  };
}

}  // namespace

extern const Command kMemoCommand{"memo", "Write memo texts from the DBV file", kHelp, setup};

}  // namespace udf::host
