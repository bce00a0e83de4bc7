// Loading the library on Windows: LoadLibrary, beside udf.exe.
#include <windows.h>

#include <array>
#include <string>

#include "host/os/os.hpp"
#include "udf/version.h"

namespace udf::host::os {

std::string default_library_path() {
  std::array<char, MAX_PATH> buf{};
  const DWORD n = GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  std::string exe(buf.data(), n);
  const auto slash = exe.find_last_of("\\/");
  return (slash == std::string::npos ? std::string() : exe.substr(0, slash + 1)) + UDF_LIBRARY_FILE;
}

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

std::optional<std::string> SharedLibrary::open(const std::string& path) {
  handle_ = LoadLibraryA(path.c_str());
  if (handle_ == nullptr)
    return "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
  return std::nullopt;
}

void* SharedLibrary::symbol(std::string_view name) const {
  const std::string n(name);
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), n.c_str()));
}

}  // namespace udf::host::os
