/*
 * Output picks how to write from what its path names: standard output, a device or other
 * non-regular file written in place, or a regular file replaced through os::OutFile. It then
 * buffers writes in a lazily made Block. The calls go in order: open or open_named first, then
 * write and write_at, then commit, with written turning the outcome into an exit status. why_
 * keeps the first write failure, and once it is set every later write, flush or commit returns
 * false. Progress draws a redrawn progress line on stderr that progress_line formats, and erases
 * it when destroyed.
 */
#include "host/cli/output.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "host/common/messages.hpp"
#include "host/common/status.hpp"
#include "host/library/runtime_errors.hpp"

namespace udf::host {
namespace fs = std::filesystem;

namespace {

// Bounds a chain of links, so a loop ends with a message instead of spinning.
constexpr int kMaxLinks = 40;

bool is_stdout(const std::string& path) {
  return path.empty() || path == "-" || os::names_stdout(path);
}

// The path with every symbolic link on its last component followed; its
// kind on the way.
fs::path follow_links(fs::path p, std::string& why) {
  // Errors from symlink_status are ignored: a path that does not exist is not a link and is
  // returned unchanged.
  std::error_code ec;
  for (int n = 0; n < kMaxLinks; ++n) {
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return p;
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) break;
    // A relative target is taken from the link's own directory. Example: /a/b/out -> ../c becomes
    // /a/b/../c.
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  why = "too many levels of symbolic links";
  return {};
}

// Whether the output is one of the inputs: the same file by identity.
bool is_an_input(const std::string& output, const std::vector<std::string>& inputs) {
  // An output that does not exist yet has no identity, so it cannot be an input. Empty input paths
  // are skipped.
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
  // file_ is created even when opening then fails. commit() and write() test only that file_
  // exists.
  file_ = std::make_unique<os::OutFile>();
  if (is_stdout(path_)) {
    if (named) return "is no file of its own: name one";
    // Text already buffered in stdio goes out first, so it precedes the bytes written through
    // file_.
    std::fflush(stdout);
    return errno_text(file_->open_stdout());
  }
  std::string why;
  const fs::path target = follow_links(fs::path(path_), why);
  if (!why.empty()) return why;
  // The identity test uses the followed target, so a link that points at an input is caught too.
  if (is_an_input(target.string(), inputs)) return "is an input of this command; nothing written";
  std::error_code ec;
  // ec is ignored. A missing target reports not-found, so it is neither a directory nor existing
  // and takes the replacement path.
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
  // The buffer counts as emptied even when the write fails. The failure is kept in why_ instead.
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
  // Buffered bytes must reach the file first, or the rewrite could land where nothing has been
  // written yet.
  if (!flush()) return false;
  const int code = file_->write_at(offset, bytes.data(), bytes.size());
  if (code != 0) why_ = "cannot write: " + errno_text(code);
  return why_.empty();
}

int Output::written(bool ok) const {
  if (ok) return kExitOk;
  // An empty why_ means the output did not fail, so the reader has already given its own message.
  return why_.empty() ? kExitBadInput : bad_input(name(), why_);
}

bool Output::commit() {
  // Fails when open never ran or left no file.
  if (!file_ || !flush()) return false;
  const int code = file_->commit();
  if (code != 0) why_ = "cannot write: " + errno_text(code);
  return why_.empty();
}

std::string progress_line(std::string_view what, uint64_t done, uint64_t total, double seconds) {
  constexpr int kWidth = 30;
  // done is clamped to total, and an empty total shows 100%. Example: 1260000 of 3000000 gives
  // 42%, then 42 * 30 / 100 = 12 '#'.
  const uint64_t pct = total == 0 ? 100 : std::min<uint64_t>(done, total) * 100 / total;
  const auto filled = static_cast<int>(pct * kWidth / 100);
  char bar[96];
  std::snprintf(bar, sizeof bar, " [%.*s%*s] %3d%% ", filled, "##############################",
                kWidth - filled, "", static_cast<int>(pct));
  std::string out =
      std::string(what) + bar + std::to_string(done) + "/" + std::to_string(total) + " records";
  // Under one second, the rate and time left are left off.
  if (seconds < 1 || done == 0) return out;
  const double rate = static_cast<double>(done) / seconds;
  const auto left =
      static_cast<uint64_t>(static_cast<double>(total - std::min(done, total)) / rate);
  return out + ", " + std::to_string(static_cast<uint64_t>(rate)) + "/s, " + std::to_string(left) +
         " s left";
}

Progress::Progress(std::string what, uint64_t total, uint64_t worth_showing, ProgressShown shown)
    : what_(std::move(what)),
      total_(total),
      wanted_(shown == ProgressShown::Always ||
              (shown == ProgressShown::OnTerminal && total >= worth_showing &&
               os::stderr_is_terminal())),
      start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() {
  // Blanks over the longest line drawn, then returns the cursor, so later stderr text starts on a
  // clean line.
  if (width_ > 0) std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
}

void Progress::update(uint64_t done) {
  // With total 0, nothing is drawn.
  if (!wanted_ || total_ == 0) return;
  const auto now = std::chrono::steady_clock::now();
  // A job done within a moment needs no line; ten lines a second are plenty.
  if (now - start_ < std::chrono::milliseconds(300)) return;
  if (width_ > 0 && now - drawn_ < std::chrono::milliseconds(100)) return;
  drawn_ = now;
  const std::string line =
      progress_line(what_, done, total_, std::chrono::duration<double>(now - start_).count());
  // Blanks over what a longer line before left.
  const int pad = width_ > line.size() ? static_cast<int>(width_ - line.size()) : 0;
  std::fprintf(stderr, "\r%s%*s", line.c_str(), pad, "");
  std::fflush(stderr);
  // width_ keeps the longest line so far, so padding and erasing cover everything drawn.
  width_ = std::max(width_, line.size());
}

}  // namespace udf::host
