// Low-level files. A handle is the OS descriptor; its position lives here,
// so seeking never reaches the OS and every read or write is positioned.
// That keeps a table's shared handle independent of the record reads the
// work areas make through the same descriptor.
#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "internal.hpp"
#include "os.hpp"

namespace {

const RtFileOps& kOsOps = udfrt::os::kFileOps;

struct Entry {
  int64_t pos = 0;
  bool readable = true;
  bool writable = false;
  bool owned = false;  // a work area's handle: only the area closes it
};

// The open handles, sorted. Few are open at once, so a flat table finds
// one sooner than a tree would, and an open allocates nothing once it has
// grown to the most handles ever open together.
class Handles {
 public:
  Entry* find(RtHandle h) noexcept {
    const auto it = lower_bound(h);
    return it != slots_.end() && it->first == h ? &it->second : nullptr;
  }
  void insert(RtHandle h, const Entry& e) { slots_.insert(lower_bound(h), {h, e}); }
  bool erase(RtHandle h) noexcept {
    const auto it = lower_bound(h);
    if (it == slots_.end() || it->first != h) return false;
    slots_.erase(it);
    return true;
  }
  [[nodiscard]] std::size_t size() const noexcept { return slots_.size(); }

 private:
  using Slot = std::pair<RtHandle, Entry>;
  std::vector<Slot>::iterator lower_bound(RtHandle h) noexcept {
    return std::lower_bound(slots_.begin(), slots_.end(), h,
                            [](const Slot& s, RtHandle key) { return s.first < key; });
  }
  std::vector<Slot> slots_;
};

struct Files {
  Handles handles;
  // The OS path of the open in progress, kept so that opening allocates
  // nothing once a path as long has been opened before.
  std::string os_path;
  const RtFileOps* installed = &kOsOps;
  int32_t last_error = 0;
};

Files& files() {
  static auto* f = new Files();
  return *f;
}

// The installed table, each missing member taken from the OS's own.
RtFileOps ops() {
  const RtFileOps& in = *files().installed;
  return RtFileOps{
      in.open != nullptr ? in.open : kOsOps.open, in.close != nullptr ? in.close : kOsOps.close,
      in.pread != nullptr ? in.pread : kOsOps.pread,
      in.pwrite != nullptr ? in.pwrite : kOsOps.pwrite, in.size != nullptr ? in.size : kOsOps.size};
}

Entry* find(RtHandle h) { return files().handles.find(h); }

// Every F* routine leaves the outcome of its operation here.
template <class T>
T done(int32_t error, T result) {
  files().last_error = error;
  return result;
}

// Opens and registers a handle; the handle or -errno.
intptr_t open_registered(const std::string& os_path, bool create, bool readable, bool writable,
                         bool owned) {
  const RtFileOps o = ops();
  intptr_t fd = o.open(os_path.c_str(), create ? 1 : 0, writable ? 1 : 0);
  if (fd == 0) {
    // 0 reads as "no handle" to callers: take another descriptor for the file.
    const intptr_t again = o.open(os_path.c_str(), 0, writable ? 1 : 0);
    o.close(fd);
    fd = again;
  }
  if (fd < 0) return fd;
  auto& handles = files().handles;
  if (handles.find(fd) != nullptr) {
    o.close(fd);
    return -EMFILE;
  }
  try {
    handles.insert(fd, Entry{0, readable, writable, owned});
  } catch (...) {
    o.close(fd);
    return -ENOMEM;
  }
  return fd;
}

RtHandle open_path(const char* path, bool create, uint32_t mode) {
  return udfrt::guarded(
      [&]() -> RtHandle {
        if (path == nullptr) return done<RtHandle>(ENOENT, RT_BAD_HANDLE);
        const uint32_t access = create ? uint32_t{RT_FO_READWRITE} : (mode & 3U);
        if (access == 3) return done<RtHandle>(EINVAL, RT_BAD_HANDLE);
        const bool readable = access != RT_FO_WRITE;
        const bool writable = access != RT_FO_READ;
        std::string& os = files().os_path;
        intptr_t fd = -ENOENT;
        // Most paths name a file as written: one open, no directory walk.
        if (!create && udfrt::written_path(path, os) == 0) {
          fd = open_registered(os, false, readable, writable, false);
        }
        if (fd == -ENOENT || fd == -ENOTDIR) {
          if (const int err = udfrt::resolve_path(path, !create, os); err != 0) {
            return done<RtHandle>(err, RT_BAD_HANDLE);
          }
          fd = open_registered(os, create, readable, writable, false);
        }
        if (fd < 0) return done<RtHandle>(static_cast<int32_t>(-fd), RT_BAD_HANDLE);
        return done<RtHandle>(0, fd);
      },
      [] { return done<RtHandle>(ENOMEM, RT_BAD_HANDLE); });
}

// Reads until count bytes, the end of the file or an error: {bytes, errno}.
std::pair<uint32_t, int32_t> read_full(RtHandle h, char* buf, uint32_t count, int64_t offset) {
  const RtFileOps o = ops();
  uint32_t total = 0;
  while (total < count) {
    const int64_t n = o.pread(h, buf + total, count - total, offset + total);
    if (n < 0) return {total, static_cast<int32_t>(-n)};
    if (n == 0) break;
    total += static_cast<uint32_t>(n);
  }
  return {total, 0};
}

}  // namespace

namespace udfrt {

RtHandle open_owned(const std::string& os_path, int* error) noexcept {
  const intptr_t fd = open_registered(os_path, false, true, false, true);
  if (fd < 0) {
    if (error != nullptr) *error = static_cast<int>(-fd);
    return RT_BAD_HANDLE;
  }
  return fd;
}

void close_owned(RtHandle handle) noexcept {
  if (files().handles.erase(handle)) ops().close(handle);
}

}  // namespace udfrt

extern "C" {

RtHandle FOpen(const char* path, uint32_t mode) { return open_path(path, false, mode); }
RtHandle FOpen2(const char* path, uint32_t mode) { return open_path(path, false, mode); }

// Attributes (read-only, hidden, system) have no POSIX counterpart here.
RtHandle FCreate(const char* path, uint32_t /*attribute*/) { return open_path(path, true, 0); }

int64_t FSeek(RtHandle handle, int64_t offset, int32_t origin) {
  Entry* e = find(handle);
  if (e == nullptr) return done<int64_t>(EBADF, -1);
  int64_t base = 0;
  switch (origin) {
    case 0:
      break;
    case 1:
      base = e->pos;
      break;
    case 2:
      base = ops().size(handle);
      if (base < 0) return done<int64_t>(static_cast<int32_t>(-base), -1);
      break;
    default:
      return done<int64_t>(EINVAL, -1);
  }
  int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) {
    return done<int64_t>(EINVAL, -1);
  }
  e->pos = target;
  return done<int64_t>(0, target);
}

uint32_t FRead3(RtHandle handle, void* buffer, uint32_t count) {
  Entry* e = find(handle);
  if (e == nullptr) return done<uint32_t>(EBADF, 0);
  if (!e->readable) return done<uint32_t>(EACCES, 0);
  if (count == 0) return done<uint32_t>(0, 0);
  if (buffer == nullptr) return done<uint32_t>(EINVAL, 0);
  const auto [n, err] = read_full(handle, static_cast<char*>(buffer), count, e->pos);
  e->pos += n;
  return done<uint32_t>(err, n);
}

uint32_t FWrite(RtHandle handle, const void* bytes, uint32_t len) {
  Entry* e = find(handle);
  if (e == nullptr) return done<uint32_t>(EBADF, 0);
  if (!e->writable) return done<uint32_t>(EACCES, 0);
  if (len == 0) return done<uint32_t>(0, 0);
  if (bytes == nullptr) return done<uint32_t>(EINVAL, 0);
  const RtFileOps o = ops();
  const char* src = static_cast<const char*>(bytes);
  uint32_t total = 0;
  int32_t err = 0;
  while (total < len) {
    const int64_t n = o.pwrite(handle, src + total, len - total, e->pos + total);
    if (n <= 0) {
      err = n < 0 ? static_cast<int32_t>(-n) : ENOSPC;
      break;
    }
    total += static_cast<uint32_t>(n);
  }
  e->pos += total;
  return done<uint32_t>(err, total);
}

int64_t FTell(RtHandle handle) {
  const Entry* e = find(handle);
  if (e == nullptr) return done<int64_t>(EBADF, -1);
  return done<int64_t>(0, e->pos);
}

int32_t FClose(RtHandle handle) {
  if (handle == RT_BAD_HANDLE || handle == 0) return -1;
  const Entry* e = find(handle);
  if (e == nullptr) return done<int32_t>(EBADF, -1);
  if (e->owned) return done<int32_t>(EACCES, -1);
  files().handles.erase(handle);
  const int r = ops().close(handle);
  return r < 0 ? done<int32_t>(-r, -1) : done<int32_t>(0, 0);
}

uint32_t rt_read_at(RtHandle handle, void* buffer, uint32_t count, int64_t offset) {
  const Entry* e = find(handle);
  if (e == nullptr || !e->readable || buffer == nullptr || offset < 0) return 0;
  return read_full(handle, static_cast<char*>(buffer), count, offset).first;
}

int64_t rt_file_size(RtHandle handle) {
  if (find(handle) == nullptr) return -1;
  const int64_t n = ops().size(handle);
  return n < 0 ? -1 : n;
}

int32_t FError(void) { return udfrt::os::error_code(files().last_error); }

RtUsual DosErrString(int32_t code) { return udfrt::error_text(code); }

uint32_t rt_open_handles(void) { return static_cast<uint32_t>(files().handles.size()); }

const RtFileOps* rt_file_ops(const RtFileOps* table) {
  const RtFileOps* previous = files().installed;
  files().installed = table != nullptr ? table : &kOsOps;
  return previous;
}

}  // extern "C"
