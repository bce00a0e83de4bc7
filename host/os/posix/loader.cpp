// Loading the library on POSIX systems: dlopen, beside udf in a build tree
// or in the library folder once installed.
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <string>

#include "host/os/os.hpp"
#include "udf/version.h"

namespace udf::host::os {

std::string default_library_path() {
  std::array<char, 4096> buf{};
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  std::string exe(buf.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
  const auto slash = exe.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
  std::string beside = dir + UDF_LIBRARY_FILE;
  if (access(beside.c_str(), F_OK) == 0) return beside;
  return dir + UDF_LIBDIR_FROM_BINDIR "/" UDF_LIBRARY_FILE;
}

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

std::optional<std::string> SharedLibrary::open(const std::string& path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    return std::string(why != nullptr ? why : ("cannot load " + path).c_str());
  }
  return std::nullopt;
}

void* SharedLibrary::symbol(std::string_view name) const {
  const std::string n(name);
  return dlsym(handle_, n.c_str());
}

}  // namespace udf::host::os
