// udf export-deceased: runs the fixed export OpenDeceased and says what it
// did, which the export itself never reports.
#include <string>

#include "host/cli/options.hpp"
#include "host/common/messages.hpp"
#include "host/common/status.hpp"
#include "udf/sys/files.h"
#include "udf/udf.h"

namespace udf::host {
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

constexpr const char* kInput = UDF_DECEASED_INPUT;
constexpr const char* kOutput = UDF_DECEASED_OUTPUT;
constexpr int64_t kLineBytes = UDF_DECEASED_LINE_BYTES;

constexpr const char* kHelp =
    "Calls OpenDeceased, which reads " UDF_DECEASED_INPUT " and writes\n" UDF_DECEASED_OUTPUT
    ", with drive C: mapped to DIR; then says what\n"
    R"(happened. Exit status 1 when the input could not be opened (nothing is written),
the output could not be created or written, or a read of the input failed.
The export writes its output itself, in place: it is not written as udf dates
writes its output.

Example (udf demo --keep makes the sample table in DIR):
  udf demo --keep sample >/dev/null && udf export-deceased --drive C=sample)";

// What the export did, from what was seen and what it left.
int report(const ExportWatch::Seen& seen) {
  const RtFile in(FOpen(kInput, RT_FO_SHARED));
  if (!in.ok()) {
    return bad_input(
        kInput, "the input could not be opened: " + file_error_text() + "; nothing was written");
  }
  if (seen.create_failed) {
    return bad_input(kOutput, "the export could not create the output; nothing was written");
  }
  const RtFile written(FOpen(kOutput, RT_FO_READ));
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

int run(Context& ctx) {
  const auto fn = ctx.session.find("OpenDeceased", false);
  if (!fn) return ctx.lacks("OpenDeceased");
  ExportWatch::Seen seen;
  {
    ExportWatch watch;
    const RtValue result(ctx.session.call(*fn, {}).value);
    seen = watch.seen;
  }
  return report(seen);
}

Runner setup(CLI::App& app, CommonOptions& common) {
  add_drive_option(app, common);
  add_lib_option(app, common);
  return {.run = [](Job& job) { return run(job.ctx); }};
}

}  // namespace

extern const Command kExportDeceasedCommand{"export-deceased", "Run the fixed export OpenDeceased",
                                            kHelp, kNeedLibrary, setup};

}  // namespace udf::host
