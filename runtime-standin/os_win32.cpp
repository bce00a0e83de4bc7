// The runtime on Windows: files through the Win32 API, Windows error codes,
// the user's locale and the default handler's message box.
//
// Files: a handle is the Win32 HANDLE. Reads and writes are positioned with
// an OVERLAPPED offset on a synchronous handle, so the per-handle positions
// that files.cpp keeps never depend on the OS file pointer. Files open with
// read and write sharing, as DOS programs sharing a table expect.
#include <direct.h>
#include <windows.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>

#include "internal.hpp"
#include "intl_format.hpp"
#include "intl_win32.hpp"
#include "os.hpp"

namespace udfrt::os {
namespace {

// A failure comes back as -(kOsCode | GetLastError()) rather than -errno,
// so that FError can give the code Windows reported.
constexpr int32_t kOsCode = 0x40000000;

intptr_t failure() {
  const DWORD code = GetLastError();
  return -static_cast<intptr_t>(kOsCode |
                                static_cast<int32_t>(code != 0 ? code : ERROR_GEN_FAILURE));
}

// The seam carries handles as integers.
HANDLE as_handle(intptr_t fd) {
  return reinterpret_cast<HANDLE>(fd);  // NOLINT(performance-no-int-to-ptr)
}

OVERLAPPED at(int64_t offset) {
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFU);
  ov.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return ov;
}

intptr_t RT_CALL win_open(const char* os_path, int create, int writable) {
  const DWORD access = GENERIC_READ | (writable != 0 ? GENERIC_WRITE : 0);
  const HANDLE h =
      CreateFileA(os_path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  create != 0 ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failure();
  return reinterpret_cast<intptr_t>(h);
}

int RT_CALL win_close(intptr_t fd) {
  return CloseHandle(as_handle(fd)) != 0 ? 0 : static_cast<int>(failure());
}

int64_t RT_CALL win_pread(intptr_t fd, void* buf, uint32_t count, int64_t offset) {
  if (offset < 0) return -(kOsCode | ERROR_NEGATIVE_SEEK);
  OVERLAPPED ov = at(offset);
  DWORD got = 0;
  if (ReadFile(as_handle(fd), buf, count, &got, &ov) == 0) {
    // At or past the end a positioned read fails with this code: 0 bytes.
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    return failure();
  }
  return got;
}

int64_t RT_CALL win_pwrite(intptr_t fd, const void* buf, uint32_t count, int64_t offset) {
  if (offset < 0) return -(kOsCode | ERROR_NEGATIVE_SEEK);
  OVERLAPPED ov = at(offset);
  DWORD put = 0;
  if (WriteFile(as_handle(fd), buf, count, &put, &ov) == 0) return failure();
  return put;
}

int64_t RT_CALL win_size(intptr_t fd) {
  LARGE_INTEGER size{};
  if (GetFileSizeEx(as_handle(fd), &size) == 0) return failure();
  return size.QuadPart;
}

// The Windows code for an errno value the runtime or a test's RtFileOps gave.
int32_t from_errno(int32_t e) {
  switch (e) {
    case 0:
      return 0;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR:  // what Windows says when a directory is opened as a file
      return ERROR_ACCESS_DENIED;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case EIO:
      return ERROR_GEN_FAILURE;
    case EBUSY:
      return ERROR_SHARING_VIOLATION;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    default:
      return ERROR_GEN_FAILURE;
  }
}

constexpr auto kErrorTexts = std::to_array<ErrorText>({
    {0, "No error"},
    {ERROR_INVALID_FUNCTION, "Invalid function"},
    {ERROR_FILE_NOT_FOUND, "File not found"},
    {ERROR_PATH_NOT_FOUND, "Path not found"},
    {ERROR_BAD_PATHNAME, "Path not found"},
    {ERROR_TOO_MANY_OPEN_FILES, "Too many open files"},
    {ERROR_ACCESS_DENIED, "Access denied"},
    {ERROR_INVALID_HANDLE, "Invalid handle"},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory"},
    {ERROR_OUTOFMEMORY, "Not enough memory"},
    {ERROR_INVALID_DRIVE, "Invalid drive"},
    {ERROR_WRITE_PROTECT, "Disk is write-protected"},
    {ERROR_NOT_READY, "Drive not ready"},
    {ERROR_WRITE_FAULT, "Write fault"},
    {ERROR_READ_FAULT, "Read fault"},
    {ERROR_GEN_FAILURE, "Read or write error"},
    {ERROR_SHARING_VIOLATION, "File in use"},
    {ERROR_LOCK_VIOLATION, "Lock violation"},
    {ERROR_HANDLE_EOF, "End of file"},
    {ERROR_HANDLE_DISK_FULL, "Disk full"},
    {ERROR_DISK_FULL, "Disk full"},
    {ERROR_FILE_EXISTS, "File exists"},
    {ERROR_ALREADY_EXISTS, "File exists"},
    {ERROR_INVALID_PARAMETER, "Invalid argument"},
    {ERROR_NEGATIVE_SEEK, "Invalid argument"},
    {ERROR_INVALID_NAME, "Invalid file name"},
    {ERROR_FILENAME_EXCED_RANGE, "Path too long"},
});

std::string locale_text(LCTYPE what) {
  char buf[64] = {};
  const int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, what, buf, static_cast<int>(sizeof buf));
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n - 1)) : std::string();
}

}  // namespace

extern const RtFileOps kFileOps{&win_open, &win_close, &win_pread, &win_pwrite, &win_size};

int32_t error_code(int32_t recorded) noexcept {
  if ((recorded & kOsCode) != 0) return recorded & ~kOsCode;
  return from_errno(recorded);
}

std::span<const ErrorText> error_texts() noexcept { return kErrorTexts; }

// A drive without a mapping is the system's own.
int unmapped_drive(std::string_view path, std::string& out) {
  out = std::string(path);
  return 0;
}

// Windows matches names ignoring case itself.
int resolve_written(const std::string& written, bool must_exist, std::string& out) {
  if (must_exist && GetFileAttributesA(written.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return static_cast<int32_t>(-failure());
  }
  out = written;
  return 0;
}

std::string current_directory() {
  std::string cwd(4096, '\0');
  if (::_getcwd(cwd.data(), static_cast<int>(cwd.size())) == nullptr) return {};
  cwd.resize(std::char_traits<char>::length(cwd.c_str()));
  return cwd;
}

int intl_from_user_locale(RtIntl& intl) noexcept {
  return guarded(
      [&] {
        const std::string decimal = locale_text(LOCALE_SDECIMAL);
        const std::string thousands = locale_text(LOCALE_STHOUSAND);
        const std::string date = locale_text(LOCALE_SSHORTDATE);
        const auto picture = date_picture_from_windows(date, sizeof intl.date_format - 1);
        return set_intl(intl, picture, decimal, thousands);
      },
      [] { return -1; });
}

bool show_error(const RtErrorInfo& e) noexcept {
  char text[1024];
  std::snprintf(text, sizeof text, "Error %s/%u: %s (%s)",
                e.operation != nullptr ? e.operation : "", static_cast<unsigned>(e.gencode),
                e.description != nullptr ? e.description : "", e.arg != nullptr ? e.arg : "");
  return MessageBoxA(nullptr, text, "Error", MB_OK | MB_ICONERROR | MB_TASKMODAL) != 0;
}

}  // namespace udfrt::os
