#include "host/library/memo_files.hpp"

#include <filesystem>

#include "host/common/messages.hpp"
#include "host/library/work_areas.hpp"

namespace udf::host {
namespace {

// Warnings a field gets one by one; past them, one count at the end.
constexpr uint64_t kWarningsShown = 3;

}  // namespace

MemoFiles::MemoFiles(std::string table, const dbf::Header& header)
    : table_(std::move(table)), beside_(dbf::memo::open_beside(os_path(table_), header.version)) {}

void MemoFiles::report() const {
  for (const auto& [field, count] : failures_) {
    if (count <= kWarningsShown) continue;
    error_line("udf: warning: " + table_ + ": field " + field + ": " + std::to_string(count) +
               " memos not read (null), " + std::to_string(count - kWarningsShown) +
               " more than shown");
  }
}

dbf::Column::Compute MemoFiles::column(const dbf::Field& f) {
  return dbf::memo_column(beside_.file.get(), f,
                          [this](uint32_t recno, const dbf::Field& field, dbf::memo::Status why) {
                            failed(recno, field, why);
                          });
}

void MemoFiles::failed(uint32_t recno, const dbf::Field& f, dbf::memo::Status why) {
  if (++failures_[f.name] > kWarningsShown) return;
  const std::string file =
      beside_.path.empty() ? ""
                           : " (" + std::filesystem::path(beside_.path).filename().string() + ")";
  error_line("udf: warning: " + table_ + ": record " + std::to_string(recno) + ", field " + f.name +
             ": " + std::string(dbf::memo::status_text(why)) + file + ": null");
}

}  // namespace udf::host
