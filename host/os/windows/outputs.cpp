// Output files, and the demo's directory, on Windows: a replacement is a
// hidden file beside its target, put in its place by ReplaceFileW (which
// keeps the target's attributes and security) or MoveFileExW; Ctrl-C,
// Ctrl-Break and closing the console delete it.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <random>
#include <system_error>

#include "dbf/ascii_case.hpp"
#include "host/common/ascii.hpp"
#include "host/os/os.hpp"

namespace udf::host::os {

std::string make_temp_dir(const std::string& base, const std::string& prefix) {
  static std::mt19937_64 gen{std::random_device{}()};
  static constexpr char kAlpha[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = prefix;
    for (int i = 0; i < 8; ++i) name += kAlpha[gen() % (sizeof kAlpha - 1)];
    const std::filesystem::path p = std::filesystem::path(base) / name;
    std::error_code ec;
    if (std::filesystem::create_directory(p, ec)) return p.string();
  }
  return {};
}

namespace {

namespace fs = std::filesystem;

wchar_t g_temp[MAX_PATH * 4];
std::atomic<bool> g_has_temp{false};

BOOL WINAPI remove_temp(DWORD /*event*/) {
  if (g_has_temp.load()) DeleteFileW(g_temp);
  return FALSE;  // the default handling ends the process
}

void remember_temp(const std::wstring& path) {
  static const bool installed = SetConsoleCtrlHandler(remove_temp, TRUE) != 0;
  (void)installed;
  if (path.size() >= sizeof g_temp / sizeof g_temp[0]) return;
  g_has_temp = false;
  std::copy(path.c_str(), path.c_str() + path.size() + 1, g_temp);
  g_has_temp = true;
}

std::wstring hidden_name(const std::string& target) {
  static std::mt19937_64 gen{std::random_device{}()};
  const fs::path p(target);
  const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  return (dir / (L"." + p.filename().wstring() + L".udf-" + std::to_wstring(gen() % 1000000000)))
      .wstring();
}

HANDLE as_handle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

std::optional<FileId> file_identity(const std::string& path) {
  const HANDLE h = CreateFileW(fs::path(path).wstring().c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL ok = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  if (ok == 0) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber,
                (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

bool names_device(const std::string& path) {
  const std::string stem = dbf::ascii_upper(fs::path(path).stem().string());
  if (stem == "NUL" || stem == "CON" || stem == "PRN" || stem == "AUX") return true;
  return stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) &&
         stem[3] >= '1' && stem[3] <= '9';
}

bool names_stdout(const std::string& /*path*/) { return false; }

int last_os_error() { return static_cast<int>(GetLastError()); }

OutFile::~OutFile() {
  if (owned_) CloseHandle(as_handle(handle_));
  if (!temp_.empty()) {
    DeleteFileW(fs::path(temp_).wstring().c_str());
    g_has_temp = false;
  }
}

int OutFile::open_stdout() {
  handle_ = reinterpret_cast<intptr_t>(GetStdHandle(STD_OUTPUT_HANDLE));
  return 0;
}

int OutFile::open_through(const std::string& path) {
  const HANDLE h = CreateFileW(fs::path(path).wstring().c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_os_error();
  handle_ = reinterpret_cast<intptr_t>(h);
  owned_ = true;
  return 0;
}

// Always under a hidden name: `named` changes nothing here.
int OutFile::open_replacement(const std::string& target, bool /*named*/) {
  // A read-only file is refused before anything is written beside it.
  const DWORD attributes = GetFileAttributesW(fs::path(target).wstring().c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return ERROR_ACCESS_DENIED;
  }
  target_ = target;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::wstring name = hidden_name(target);
    const HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                 nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return last_os_error();
    }
    handle_ = reinterpret_cast<intptr_t>(h);
    owned_ = true;
    temp_ = fs::path(name).string();
    remember_temp(name);
    return 0;
  }
  return ERROR_FILE_EXISTS;
}

int OutFile::write(const void* bytes, std::size_t n) {
  const auto* p = static_cast<const char*>(bytes);
  while (n > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n, 1U << 30));
    DWORD done = 0;
    if (WriteFile(as_handle(handle_), p, chunk, &done, nullptr) == 0) return last_os_error();
    if (done == 0) return ERROR_WRITE_FAULT;
    p += done;
    n -= done;
  }
  return 0;
}

int OutFile::write_at(uint64_t offset, const void* bytes, std::size_t n) {
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (SetFilePointerEx(as_handle(handle_), at, nullptr, FILE_BEGIN) == 0) return last_os_error();
  return write(bytes, n);
}

int OutFile::commit() {
  if (!owned_) return 0;
  owned_ = false;
  if (CloseHandle(as_handle(handle_)) == 0) return last_os_error();
  if (target_.empty()) return 0;
  const std::wstring temp = fs::path(temp_).make_preferred().wstring();
  const std::wstring target = fs::path(target_).make_preferred().wstring();
  SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
  const bool exists = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
  // ReplaceFileW keeps the old file's attributes and security; where it
  // cannot, a rename over the file still replaces it in one step.
  BOOL done = exists ? ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                                    REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                     : FALSE;
  if (done == 0) done = MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
  if (done == 0) return last_os_error();
  temp_.clear();
  g_has_temp = false;
  return 0;
}

}  // namespace udf::host::os
