#include "host/output.hpp"

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#if defined(_WIN32)
#include <io.h>
#define UDF_ISATTY(fd) _isatty(fd)
#define UDF_FILENO(f) _fileno(f)
#else
#include <unistd.h>

#include <cstdlib>
#define UDF_ISATTY(fd) isatty(fd)
#define UDF_FILENO(f) fileno(f)
#endif

namespace udf::host {
namespace fs = std::filesystem;

bool stderr_is_terminal() { return UDF_ISATTY(UDF_FILENO(stderr)) != 0; }
bool stdin_is_terminal() { return UDF_ISATTY(UDF_FILENO(stdin)) != 0; }

std::string errno_text(int code) {
  return std::error_code(code, std::generic_category()).message();
}

namespace {

std::string random_suffix() {
  static std::mt19937_64 gen{std::random_device{}()};
  static constexpr char kAlpha[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s(8, 'x');
  for (char& c : s) c = kAlpha[gen() % (sizeof kAlpha - 1)];
  return s;
}

}  // namespace

AtomicOutput::AtomicOutput(std::string path) : path_(std::move(path)) {}

AtomicOutput::~AtomicOutput() {
  if (file_ != nullptr && file_ != stdout) std::fclose(file_);
  if (!temp_.empty()) {
    std::error_code ec;
    fs::remove(temp_, ec);
  }
}

std::string AtomicOutput::open() {
  if (path_.empty()) {
    file_ = stdout;
    return {};
  }
  const fs::path target(path_);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  for (int attempt = 0; attempt < 16 && file_ == nullptr; ++attempt) {
    std::string name = target.filename().string();
    name.insert(0, 1, '.');
    name += ".udf-";
    name += random_suffix();
    const fs::path temp = dir / name;
    std::error_code ec;
    if (fs::exists(temp, ec)) continue;
    file_ = std::fopen(temp.string().c_str(), "wb");
    if (file_ == nullptr) return errno_text(errno);
    temp_ = temp;
  }
  if (file_ == nullptr) return "no free temporary name";
  return {};
}

bool AtomicOutput::write(const void* bytes, std::size_t n) {
  if (failed_ || file_ == nullptr) return false;
  if (n != 0 && std::fwrite(bytes, 1, n, file_) != n) failed_ = true;
  return !failed_;
}

std::string AtomicOutput::commit() {
  if (file_ == stdout) {
    file_ = nullptr;
    return (std::fflush(stdout) != 0 || failed_) ? errno_text(errno) : std::string();
  }
  if (file_ == nullptr) return "not open";
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (failed_ || !closed) return errno_text(errno);
  std::error_code ec;
  fs::rename(temp_, path_, ec);
  if (ec) return ec.message();
  temp_.clear();
  return {};
}

TempDir::TempDir() {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) return;
#if defined(_WIN32)
  for (int attempt = 0; attempt < 16; ++attempt) {
    const fs::path p = base / ("udf-demo-" + random_suffix());
    if (fs::create_directory(p, ec)) {
      path_ = p;
      return;
    }
  }
#else
  std::string pattern = (base / "udf-demo-XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
#endif
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

Progress::Progress(const char* what, uint64_t total, uint64_t worth_showing)
    : what_(what),
      total_(total),
      wanted_(total >= worth_showing && stderr_is_terminal()),
      start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() {
  if (last_ >= 0) std::fprintf(stderr, "\r%*s\r", 60, "");
}

void Progress::update(uint64_t done) {
  if (!wanted_ || total_ == 0) return;
  // A job done within a moment needs no bar.
  if (last_ < 0 && std::chrono::steady_clock::now() - start_ < std::chrono::milliseconds(300)) {
    return;
  }
  const int pct = static_cast<int>(done * 100 / total_);
  if (pct == last_) return;
  last_ = pct;
  constexpr int kWidth = 30;
  const int filled = pct * kWidth / 100;
  std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", what_, filled, "##############################",
               kWidth - filled, "", pct);
  std::fflush(stderr);
}

}  // namespace udf::host
