// Output files, and the demo's directory, on POSIX systems. On Linux a
// replacement is an unnamed file (O_TMPFILE) that gets its name only at
// commit, so not even SIGKILL can leave it behind; elsewhere it is a
// hidden file beside the target that SIGINT, SIGTERM and SIGHUP remove.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "host/os/os.hpp"

namespace udf::host::os {

std::string make_temp_dir(const std::string& base, const std::string& prefix) {
  std::string pattern = base;
  pattern.append("/").append(prefix).append("XXXXXX");
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

namespace {

// The named temporary file of this process, for the signal handler.
char g_temp[4096];
std::atomic<bool> g_has_temp{false};

extern "C" void remove_temp_and_die(int sig) {
  if (g_has_temp.load()) ::unlink(g_temp);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void remember_temp(const std::string& path) {
  static const bool installed = [] {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, remove_temp_and_die);
    return true;
  }();
  (void)installed;
  if (path.size() >= sizeof g_temp) return;
  g_has_temp = false;
  std::memcpy(g_temp, path.c_str(), path.size() + 1);
  g_has_temp = !path.empty();
}

void forget_temp() { g_has_temp = false; }

// The signals that end a run, held back while a name is briefly in use.
class HoldSignals {
 public:
  HoldSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;
  ~HoldSignals() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_{};
};

std::string dir_of(const std::string& target) {
  const std::filesystem::path p(target);
  return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

std::string hidden_name(const std::string& target) {
  const std::filesystem::path p(target);
  return (std::filesystem::path(dir_of(target)) / ("." + p.filename().string() + ".udf-XXXXXX"))
      .string();
}

bool in_my_groups(gid_t gid) {
  if (gid == ::getegid()) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  const int got = ::getgroups(n, groups.data());
  return std::find(groups.begin(), groups.begin() + std::max(got, 0), gid) !=
         groups.begin() + std::max(got, 0);
}

// Replacing a file is writing it, so only who may write it may replace it,
// and only where its owner and group can stay what they were: a redirect
// of the shell, writing in place, would keep them.
int may_replace(const std::string& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return 0;  // a new file
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  if (::geteuid() == 0) return 0;
  return st.st_uid == ::geteuid() && in_my_groups(st.st_gid) ? 0 : kOwnerWouldChange;
}

// The new file's permission bits, owner and group: the replaced file's, or
// what a newly created file gets.
int take_over_mode(int fd, const std::string& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return ::fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
  }
  if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
      ::fchown(fd, st.st_uid, st.st_gid) != 0) {
    return errno;
  }
  return ::fchmod(fd, st.st_mode & 07777) == 0 ? 0 : errno;
}

}  // namespace

std::optional<FileId> file_identity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool names_device(const std::string& /*path*/) { return false; }

bool names_stdout(const std::string& path) {
  return path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

int last_os_error() { return errno; }

OutFile::~OutFile() {
  if (owned_) ::close(static_cast<int>(handle_));
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    forget_temp();
  }
}

int OutFile::open_stdout() {
  handle_ = STDOUT_FILENO;
  return 0;
}

int OutFile::open_through(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  handle_ = fd;
  owned_ = true;
  return 0;
}

int OutFile::open_replacement(const std::string& target, bool named) {
  if (const int code = may_replace(target); code != 0) return code;
  target_ = target;
  int fd = -1;
#if defined(O_TMPFILE)
  if (!named) fd = ::open(dir_of(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#endif
  if (fd < 0) {
    std::string name = hidden_name(target);
    {
      const HoldSignals hold;
      fd = ::mkostemp(name.data(), O_CLOEXEC);
      if (fd >= 0) {
        temp_ = name;
        remember_temp(name);
      }
    }
    if (fd < 0) return errno;
  }
  handle_ = fd;
  owned_ = true;
  return take_over_mode(fd, target);
}

int OutFile::write(const void* bytes, std::size_t n) {
  const auto* p = static_cast<const char*>(bytes);
  while (n > 0) {
    const ssize_t k = ::write(static_cast<int>(handle_), p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return k < 0 ? errno : EIO;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return 0;
}

int OutFile::write_at(uint64_t offset, const void* bytes, std::size_t n) {
  const auto* p = static_cast<const char*>(bytes);
  while (n > 0) {
    const ssize_t k = ::pwrite(static_cast<int>(handle_), p, n, static_cast<off_t>(offset));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return k < 0 ? errno : EIO;
    p += k;
    n -= static_cast<std::size_t>(k);
    offset += static_cast<uint64_t>(k);
  }
  return 0;
}

int OutFile::commit() {
  if (!owned_) return 0;
  const int fd = static_cast<int>(handle_);
  owned_ = false;
  if (target_.empty()) return ::close(fd) == 0 ? 0 : errno;
  int err = 0;
  {
    // Between its link and its rename the file has a name: no signal may
    // end the run there.
    const HoldSignals hold;
    if (temp_.empty()) {
      temp_ = hidden_name(target_);
      ::close(::mkstemp(temp_.data()));
      ::unlink(temp_.c_str());
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        err = errno;
        temp_.clear();
      }
    }
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
    if (err == 0) temp_.clear();
  }
  return err;
}

}  // namespace udf::host::os
