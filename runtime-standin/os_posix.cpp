// The runtime on POSIX systems: files through descriptors and positioned
// reads and writes, errno as the code a failure reports, names matched
// ignoring case where the file system does not, and the C library's locale.
#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include "dbf/ascii_case.hpp"
#include "internal.hpp"
#include "intl_format.hpp"
#include "os.hpp"

namespace udfrt::os {
namespace {

intptr_t RT_CALL os_open(const char* os_path, int create, int writable) {
  int flags = O_CLOEXEC | (writable != 0 ? O_RDWR : O_RDONLY);
  if (create != 0) flags |= O_CREAT | O_TRUNC;
  int fd = -1;
  do {
    fd = ::open(os_path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -errno;
  // Only a read-only open can reach a directory. A zero-byte read tells
  // one apart for a fraction of what fstat costs: it fails with EISDIR
  // there and succeeds on a file; fstat settles anything else it says.
  if (writable == 0 && ::pread(fd, nullptr, 0, 0) != 0) {
    struct stat st {};
    if (errno == EISDIR || (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))) {
      ::close(fd);
      return -EISDIR;
    }
  }
  return fd;
}

int RT_CALL os_close(intptr_t fd) { return ::close(static_cast<int>(fd)) == 0 ? 0 : -errno; }

int64_t RT_CALL os_pread(intptr_t fd, void* buf, uint32_t count, int64_t offset) {
  ssize_t n = -1;
  do {
    n = ::pread(static_cast<int>(fd), buf, count, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -errno : n;
}

int64_t RT_CALL os_pwrite(intptr_t fd, const void* buf, uint32_t count, int64_t offset) {
  ssize_t n = -1;
  do {
    n = ::pwrite(static_cast<int>(fd), buf, count, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -errno : n;
}

// lseek asks the size for less than half of what fstat costs, and the OS offset
// it moves is never used: every read and write here is positioned.
int64_t RT_CALL os_size(intptr_t fd) {
  const off_t end = ::lseek(static_cast<int>(fd), 0, SEEK_END);
  if (end >= 0) return end;
  struct stat st {};
  if (::fstat(static_cast<int>(fd), &st) != 0) return -errno;
  return st.st_size;
}

constexpr auto kErrorTexts = std::to_array<ErrorText>({
    {0, "No error"},
    {ENOENT, "File not found"},
    {EACCES, "Access denied"},
    {EPERM, "Operation not permitted"},
    {EISDIR, "Is a directory"},
    {ENOTDIR, "Path not found"},
    {EMFILE, "Too many open files"},
    {ENFILE, "Too many open files in the system"},
    {EBADF, "Invalid handle"},
    {EIO, "Read or write error"},
    {ENOSPC, "Disk full"},
    {EEXIST, "File exists"},
    {EINVAL, "Invalid argument"},
    {ENOMEM, "Not enough memory"},
    {EROFS, "Read-only file system"},
    {ENAMETOOLONG, "Path too long"},
    {EBUSY, "File in use"},
});

bool name_exists(const std::string& os_path) {
  struct stat st {};
  return ::lstat(os_path.c_str(), &st) == 0;
}

// The entry of dir whose name equals name ignoring case; the smallest such
// name when several do, so the choice does not depend on directory order.
int find_ignoring_case(const std::string& dir, const std::string& name, std::string& found) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return errno;
  found.clear();
  while (const dirent* e = ::readdir(d)) {
    const std::string_view entry(e->d_name);
    if (dbf::same_ascii_letters(entry, name) && (found.empty() || entry < found)) found = entry;
  }
  ::closedir(d);
  return found.empty() ? ENOENT : 0;
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + '/' + name;
}

}  // namespace

extern const RtFileOps kFileOps{&os_open, &os_close, &os_pread, &os_pwrite, &os_size};

int32_t error_code(int32_t recorded) noexcept { return recorded; }

std::span<const ErrorText> error_texts() noexcept { return kErrorTexts; }

int unmapped_drive(std::string_view /*path*/, std::string& /*out*/) { return ENOENT; }

int resolve_written(const std::string& written, bool must_exist, std::string& out) {
  if (name_exists(written)) {
    out = written;
    return 0;
  }
  std::vector<std::string> parts;
  std::string dir = written.front() == '/' ? "/" : "";
  std::size_t start = 0;
  while (start < written.size()) {
    std::size_t end = written.find('/', start);
    if (end == std::string::npos) end = written.size();
    if (end > start) parts.emplace_back(written.substr(start, end - start));
    start = end + 1;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const bool last = i + 1 == parts.size();
    const std::string exact = join(dir, part);
    if (part == "." || part == ".." || name_exists(exact)) {
      dir = exact;
      continue;
    }
    if (errno == ENOTDIR) return ENOTDIR;
    std::string found;
    const int err = find_ignoring_case(dir, part, found);
    if (err == 0) {
      dir = join(dir, found);
    } else if (err == ENOENT && last && !must_exist) {
      dir = exact;  // a new file keeps the name as written
    } else {
      return err;
    }
  }
  out = dir;
  return 0;
}

std::string current_directory() {
  std::string cwd(4096, '\0');
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return {};
  cwd.resize(std::char_traits<char>::length(cwd.c_str()));
  return cwd;
}

int intl_from_user_locale(RtIntl& intl) noexcept {
  return guarded(
      [&] {
        locale_t loc = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
        if (loc == static_cast<locale_t>(nullptr)) return -1;
        const std::string radix = nl_langinfo_l(RADIXCHAR, loc);
        const std::string thousands = nl_langinfo_l(THOUSEP, loc);
        const std::string date = nl_langinfo_l(D_FMT, loc);
        freelocale(loc);
        const auto picture = date_picture_from_strftime(date, sizeof intl.date_format - 1);
        return set_intl(intl, picture, radix, thousands);
      },
      [] { return -1; });
}

bool show_error(const RtErrorInfo& /*error*/) noexcept { return false; }

}  // namespace udfrt::os
