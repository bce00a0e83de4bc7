#include "host/cli/output.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/common/messages.hpp"
#include "host/common/status.hpp"
#include "host/library/runtime_errors.hpp"

namespace udf::host {
namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinks = 40;

bool is_stdout(const std::string& path) {
  return path.empty() || path == "-" || os::names_stdout(path);
}

// The path with every symbolic link on its last component followed; its
// kind on the way.
fs::path follow_links(fs::path p, std::string& why) {
  std::error_code ec;
  for (int n = 0; n < kMaxLinks; ++n) {
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return p;
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) break;
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  why = "too many levels of symbolic links";
  return {};
}

// Whether the output is one of the inputs: the same file by identity.
bool is_an_input(const std::string& output, const std::vector<std::string>& inputs) {
  const auto out = os::file_identity(output);
  if (!out) return false;
  return std::any_of(inputs.begin(), inputs.end(), [&](const std::string& in) {
    return !in.empty() && os::file_identity(in) == out;
  });
}

}  // namespace

Output::Output(std::string path) : path_(std::move(path)) {}

Output::~Output() = default;

std::string Output::name() const { return is_stdout(path_) ? "standard output" : path_; }

std::string Output::open(const std::vector<std::string>& inputs) { return open_as(inputs, false); }

std::string Output::open_named(const std::vector<std::string>& inputs) {
  return open_as(inputs, true);
}

std::string Output::open_as(const std::vector<std::string>& inputs, bool named) {
  file_ = std::make_unique<os::OutFile>();
  if (is_stdout(path_)) {
    if (named) return "is no file of its own: name one";
    std::fflush(stdout);
    return errno_text(file_->open_stdout());
  }
  std::string why;
  const fs::path target = follow_links(fs::path(path_), why);
  if (!why.empty()) return why;
  if (is_an_input(target.string(), inputs)) return "is an input of this command; nothing written";
  std::error_code ec;
  const fs::file_status st = fs::status(target, ec);
  if (fs::is_directory(st)) return "is a directory";
  const bool through =
      os::names_device(target.string()) || (fs::exists(st) && !fs::is_regular_file(st));
  if (through && named) return "is no regular file; nothing written";
  const int code = through ? file_->open_through(target.string())
                           : file_->open_replacement(target.string(), named);
  if (code == os::kOwnerWouldChange) {
    return "belongs to another user or group, which replacing it would change; nothing written";
  }
  return code == 0 ? std::string() : errno_text(code);
}

bool Output::flush() {
  if (used_ == 0 || !why_.empty()) return why_.empty();
  const int code = file_->write(buffer_.data(), used_);
  used_ = 0;
  if (code != 0) why_ = "cannot write: " + errno_text(code);
  return why_.empty();
}

bool Output::write(const void* bytes, std::size_t n) {
  if (!why_.empty() || !file_) return false;
  if (n == 0) return true;  // an empty text may have no bytes to point at
  // A block as large as half the buffer goes out as it is, not copied.
  if (used_ + n > buffer_bytes_ || (used_ == 0 && n >= buffer_bytes_ / 2)) {
    if (!flush()) return false;
    if (n >= buffer_bytes_ / 2) {
      const int code = file_->write(bytes, n);
      if (code != 0) why_ = "cannot write: " + errno_text(code);
      return why_.empty();
    }
  }
  // Made on the first small write, and not cleared: writers that hand over
  // whole blocks never touch it, and each page touched costs a fault.
  if (buffer_.data() == nullptr) buffer_ = dbf::Block(buffer_bytes_);
  std::memcpy(buffer_.data() + used_, bytes, n);
  used_ += n;
  return true;
}

bool Output::write_at(uint64_t offset, std::string_view bytes) {
  if (!flush()) return false;
  const int code = file_->write_at(offset, bytes.data(), bytes.size());
  if (code != 0) why_ = "cannot write: " + errno_text(code);
  return why_.empty();
}

int Output::written(bool ok) const {
  if (ok) return kExitOk;
  return why_.empty() ? kExitBadInput : bad_input(name(), why_);
}

bool Output::commit() {
  if (!file_ || !flush()) return false;
  const int code = file_->commit();
  if (code != 0) why_ = "cannot write: " + errno_text(code);
  return why_.empty();
}

Progress::Progress(const char* what, uint64_t total, uint64_t worth_showing)
    : what_(what),
      total_(total),
      wanted_(total >= worth_showing && os::stderr_is_terminal()),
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
