// A fresh directory under the system's temporary directory, removed with
// everything in it when the test is done.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#if defined(_WIN32)
#include <io.h>
#include <stdlib.h>
#else
#include <unistd.h>
#endif

namespace udf::test {

// Copying is deleted so that only one object removes the directory.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "udf-test-XXXXXX").string();
#if defined(_WIN32)
    // _mktemp_s takes the buffer size including its terminator, hence the +1, and only picks a
    // name; create_directory then makes the directory, and a name that already exists counts as
    // failure.
    if (_mktemp_s(pattern.data(), pattern.size() + 1) != 0 ||
        !std::filesystem::create_directory(pattern)) {
      throw std::runtime_error("mktemp");
    }
#else
    // mkdtemp fills in the X's in place and creates the directory.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
#endif
    path_ = pattern;
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a failure to remove is ignored.
    std::filesystem::remove_all(path_, ec);
  }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::string operator/(std::string_view name) const {
    return (path_ / name).string();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace udf::test
