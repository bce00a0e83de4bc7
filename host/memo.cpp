// udf memo: memo texts from the DBV file beside a table, read by the
// library's ReadDBVFromPointer2Memo record by record.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "host/commands.hpp"
#include "host/output.hpp"
#include "udf/runtime_test.h"

namespace udf::host {
namespace {

using udf::rt::Value;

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

// RFC 4180: the text in double quotes, each quote doubled.
void csv_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

int run_memo(Context& ctx, const MemoArgs& a) {
  const CommandTable t(ctx, a.table);
  if (!t.ok()) return bad_input(a.table, t.why());
  std::vector<FieldInfo> field;
  if (std::string why; !resolve_fields({a.field}, field, why)) return bad_input(a.table, why);
  const uint32_t count = RecCount();
  if (!a.all) {
    const uint32_t r = a.record.value_or(1);
    if (r < 1 || r > count) {
      return bad_input(a.table, "record " + std::to_string(r) + " is out of range (the table has " +
                                    std::to_string(count) + " record" + (count == 1 ? "" : "s") +
                                    ")");
    }
  }
  if (!ctx.load_library()) return kExitBadInput;
  const auto read = ctx.session.find("ReadDBVFromPointer2Memo", false);
  const std::string dbv = dbv_path(ctx.session);
  if (!read || dbv == ".DBV") {
    return bad_input(ctx.lib.empty() ? default_library_path() : ctx.lib,
                     "the library lacks ReadDBVFromPointer2Memo or MySplitPath");
  }
  // The library answers a missing DBV file with the error text as if it
  // were the memo: ask first, so that it is reported as what it is.
  if (const udf::rt::File f(FOpen(dbv.c_str(), RT_FO_READ)); !f.ok()) {
    return bad_input(dbv, "cannot open the memo file: " + file_error_text());
  }
  // The library leaves the ANSI setting as the table says; put it back.
  const udf::rt::SettingGuard ansi(SetAnsi, -1);

  const RtUsual area = rt_long(static_cast<int32_t>(t.area()));
  const RtUsual name = rt_string(a.field.data(), static_cast<uint32_t>(a.field.size()));
  const Value name_owner(name);
  const auto memo_of = [&](uint32_t r) {
    DbGoto(r);
    CallResult res = ctx.session.call(*read, {name, area});
    return Value(res.value);
  };

  AtomicOutput out(a.output);
  if (const std::string why = out.open(); !why.empty()) return bad_input(a.output, why);
  bool ok = true;
  if (!a.all) {
    const Value memo = memo_of(a.record.value_or(1));
    const auto text = udf::rt::as_string(memo.ptr());
    ok = out.write(text.data(), text.size());
  } else {
    Progress progress("udf memo", count, 20000);
    std::string line;
    for (uint32_t r = 1; r <= count && ok; ++r) {
      const Value memo = memo_of(r);
      line = std::to_string(r) + ",";
      csv_quoted(line, udf::rt::as_string(memo.ptr()));
      line += "\r\n";
      ok = out.write(line.data(), line.size());
      progress.update(r);
    }
  }
  const std::string target = a.output.empty() ? "standard output" : a.output;
  if (!ok) return bad_input(target, "cannot write: " + errno_text(errno));
  if (const std::string why = out.commit(); !why.empty()) {
    return bad_input(target, "cannot write: " + why);
  }
  return kExitOk;
}

namespace {

// The export's own file operations, watched through the runtime's file seam
// while it runs: the export reports nothing itself, and an output left by an
// earlier run must not pass for this run's.
class ExportWatch {
 public:
  ExportWatch() : previous_(rt_file_ops(nullptr)) {
    const RtFileOps* os = rt_file_ops(&kWatching);
    // a member the table in force lacks is the OS's own
    forward_ = {
        previous_->open != nullptr ? previous_->open : os->open,
        previous_->close != nullptr ? previous_->close : os->close,
        previous_->pread != nullptr ? previous_->pread : os->pread,
        previous_->pwrite != nullptr ? previous_->pwrite : os->pwrite,
        previous_->size != nullptr ? previous_->size : os->size,
    };
    active_ = this;
  }
  ExportWatch(const ExportWatch&) = delete;
  ExportWatch& operator=(const ExportWatch&) = delete;
  ~ExportWatch() {
    rt_file_ops(previous_);
    active_ = nullptr;
  }

  struct Seen {
    bool create_failed = false;
    bool write_failed = false;
    bool read_failed = false;
  };
  Seen seen;

 private:
  static intptr_t RT_CALL open(const char* os_path, int create, int writable) {
    const intptr_t fd = active_->forward_.open(os_path, create, writable);
    if (create != 0 && fd < 0) active_->seen.create_failed = true;
    return fd;
  }
  static int RT_CALL close(intptr_t fd) { return active_->forward_.close(fd); }
  static int64_t RT_CALL pread(intptr_t fd, void* buf, uint32_t count, int64_t offset) {
    const int64_t n = active_->forward_.pread(fd, buf, count, offset);
    if (n < 0) active_->seen.read_failed = true;
    return n;
  }
  static int64_t RT_CALL pwrite(intptr_t fd, const void* buf, uint32_t count, int64_t offset) {
    const int64_t n = active_->forward_.pwrite(fd, buf, count, offset);
    if (n < 0 || (n == 0 && count > 0)) active_->seen.write_failed = true;
    return n;
  }
  static int64_t RT_CALL size(intptr_t fd) { return active_->forward_.size(fd); }

  static constexpr RtFileOps kWatching{&open, &close, &pread, &pwrite, &size};
  static inline ExportWatch* active_ = nullptr;
  const RtFileOps* previous_;
  RtFileOps forward_{};
};

}  // namespace

int run_export_deceased(Context& ctx) {
  static constexpr const char* kInput = "C:\\Deceased\\Deceased.dbf";
  static constexpr const char* kOutput = "C:\\Deceased\\convertDeceased.txt";
  static constexpr int64_t kLineBytes = 34;
  if (!ctx.load_library()) return kExitBadInput;
  const auto fn = ctx.session.find("OpenDeceased", false);
  if (!fn) {
    return bad_input(ctx.lib.empty() ? default_library_path() : ctx.lib,
                     "the library lacks OpenDeceased");
  }
  ExportWatch::Seen seen;
  {
    ExportWatch watch;
    const Value result(ctx.session.call(*fn, {}).value);
    seen = watch.seen;
  }

  // The export says nothing of how it went: open its input as it does.
  const udf::rt::File in(FOpen(kInput, RT_FO_SHARED));
  if (!in.ok()) {
    return bad_input(
        kInput, "the input could not be opened: " + file_error_text() + "; nothing was written");
  }
  if (seen.create_failed) {
    return bad_input(kOutput, "the export could not create the output; nothing was written");
  }
  const udf::rt::File written(FOpen(kOutput, RT_FO_READ));
  if (!written.ok()) {
    return bad_input(kOutput, "the output was not written: " + file_error_text());
  }
  const int64_t size = rt_file_size(written.get());
  if (seen.write_failed) {
    return bad_input(kOutput, "writing the output failed; it holds " +
                                  std::to_string(size / kLineBytes) + " complete lines");
  }
  if (seen.read_failed) {
    return bad_input(kInput, "reading the input failed; " + std::to_string(size / kLineBytes) +
                                 " lines were written, but those after the failure hold no "
                                 "dates from the input");
  }
  char* os_path = rt_resolve_path(kOutput, 1);
  const std::string where = os_path != nullptr ? std::string(" (") + os_path + ")" : "";
  rt_free(os_path);
  std::printf("%lld lines written to %s%s\n", static_cast<long long>(size / kLineBytes), kOutput,
              where.c_str());
  return kExitOk;
}

}  // namespace udf::host
