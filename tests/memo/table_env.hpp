// What the table tests share: a scratch directory, the fixtures, an error
// handler that counts, a watch on the runtime's file operations, and the
// count of open file descriptors.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#endif

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/rt.hpp"
#include "tests/support/scratch_dir.hpp"
#include "udf/runtime.h"
#include "udf/runtime_test.h"

namespace testenv {

namespace fs = std::filesystem;

using ScratchDir = udf::test::ScratchDir;

inline std::string fixture(std::string_view name) {
  return (fs::path(UDF_FIXTURES) / name).string();
}

inline void write_file(const std::string& path, std::string_view bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::size_t open_fds() {
#if defined(_WIN32)
  // The process's handles: files, and whatever else Windows keeps open.
  DWORD n = 0;
  GetProcessHandleCount(GetCurrentProcess(), &n);
  return n;
#else
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
#endif
}

// The text of a STRING result, which the call releases.
inline std::string text_of(RtUsual v) {
  const udf::rt::Value owned(v);
  EXPECT_EQ(owned.tag(), RT_TAG_STRING);
  return std::string(udf::rt::as_string(owned.ptr()));
}

inline RtUsual str(std::string_view s) { return udf::rt::string_result(s); }

// Installs an error handler that records the raising routines.
class ErrorLog {
 public:
  ErrorLog() {
    udf::rt::Value block(rt_block(&record, this));
    previous_ = udf::rt::Value(rt_error_handler(block.ptr()));
  }
  ErrorLog(const ErrorLog&) = delete;
  ErrorLog& operator=(const ErrorLog&) = delete;
  ~ErrorLog() { udf::rt::Value(rt_error_handler(previous_.ptr())); }
  std::vector<std::string> operations;

 private:
  static RtUsual RT_CALL record(void* self, uint32_t argc, const RtUsual* argv) {
    const RtErrorInfo* info = argc > 0 ? rt_error_info(&argv[0]) : nullptr;
    static_cast<ErrorLog*>(self)->operations.emplace_back(info != nullptr ? info->operation : "?");
    return rt_nil();
  }
  udf::rt::Value previous_;
};

// Counts the runtime's OS file operations on files whose path ends with
// `suffix` (ignoring case), and what the ANSI setting was at each read.
class FileWatch {
 public:
  explicit FileWatch(std::string suffix) : suffix_(std::move(suffix)) {
    self_ = this;
    inner_ = rt_file_ops(nullptr);  // the table in force
    ops_ = *inner_;
    ops_.open = &open;
    ops_.close = &close;
    ops_.pread = &pread;
    ops_.size = &size;
    rt_file_ops(&ops_);
  }
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;
  ~FileWatch() {
    rt_file_ops(inner_);
    self_ = nullptr;
  }

  int opens = 0;
  int sizes = 0;
  int reads = 0;
  std::vector<int32_t> ansi_at_read;

 private:
  bool watched(const char* os_path) const {
    const std::string_view p(os_path);
    if (p.size() < suffix_.size()) return false;
    const auto tail = p.substr(p.size() - suffix_.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(tail[i])) !=
          std::tolower(static_cast<unsigned char>(suffix_[i]))) {
        return false;
      }
    }
    return true;
  }
  static intptr_t RT_CALL open(const char* os_path, int create, int writable) {
    const intptr_t fd = self_->inner_->open(os_path, create, writable);
    if (fd >= 0 && self_->watched(os_path)) {
      ++self_->opens;
      self_->fds_.push_back(fd);
    }
    return fd;
  }
  static int RT_CALL close(intptr_t fd) {
    std::erase(self_->fds_, fd);
    return self_->inner_->close(fd);
  }
  static int64_t RT_CALL pread(intptr_t fd, void* buf, uint32_t count, int64_t offset) {
    if (self_->is_watched(fd)) {
      ++self_->reads;
      self_->ansi_at_read.push_back(SetAnsi(-1));
    }
    return self_->inner_->pread(fd, buf, count, offset);
  }
  static int64_t RT_CALL size(intptr_t fd) {
    if (self_->is_watched(fd)) ++self_->sizes;
    return self_->inner_->size(fd);
  }
  bool is_watched(intptr_t fd) const {
    return std::find(fds_.begin(), fds_.end(), fd) != fds_.end();
  }

  static inline FileWatch* self_ = nullptr;
  std::string suffix_;
  const RtFileOps* inner_;
  RtFileOps ops_{};
  std::vector<intptr_t> fds_;
};

}  // namespace testenv
