// Test helpers: owning values, a handler that records raised errors, and a
// scratch directory that is removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#endif

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/scratch_dir.hpp"
#include "udf/runtime.h"

namespace rttest {

class Owned {
 public:
  explicit Owned(RtUsual v) : v_(v) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { rt_clear(&v_); }
  const RtUsual& operator*() const { return v_; }
  const RtUsual* operator->() const { return &v_; }
  const RtUsual* get() const { return &v_; }
  RtUsual* mut() { return &v_; }

 private:
  RtUsual v_;
};

inline std::string str(const RtUsual& u) {
  const RtStrView s = rt_as_string(&u);
  return std::string(s.ptr, s.len);
}

struct Caught {
  uint32_t gencode;
  std::string subsystem;
  std::string operation;
  std::string description;
  std::string arg;
  uint32_t arg_tag;
  int32_t oscode;
};

// Installs a handler that records every error; puts the old one back.
class ErrorLog {
 public:
  ErrorLog() {
    Owned block(rt_block(&ErrorLog::record, this));
    previous_ = rt_error_handler(block.get());
  }
  ErrorLog(const ErrorLog&) = delete;
  ErrorLog& operator=(const ErrorLog&) = delete;
  ~ErrorLog() {
    RtUsual mine = rt_error_handler(&previous_);
    rt_clear(&mine);
    rt_clear(&previous_);
  }
  const std::vector<Caught>& errors() const { return errors_; }
  void clear() { errors_.clear(); }

 private:
  static RtUsual RT_CALL record(void* self, uint32_t argc, const RtUsual* argv) {
    auto* log = static_cast<ErrorLog*>(self);
    EXPECT_EQ(argc, 1U);
    const RtErrorInfo* e = argc > 0 ? rt_error_info(&argv[0]) : nullptr;
    EXPECT_NE(e, nullptr);
    if (e != nullptr) {
      log->errors_.push_back(Caught{e->gencode, e->subsystem, e->operation, e->description, e->arg,
                                    e->arg_tag, e->oscode});
    }
    return rt_logic(1);  // dropped by the runtime
  }
  RtUsual previous_{};
  std::vector<Caught> errors_;
};

using ScratchDir = udf::test::ScratchDir;

// What FError and error records give for a failure that POSIX calls e: e
// itself, or under Windows the system error code of the same meaning.
inline int32_t os_code(int32_t e) {
#if defined(_WIN32)
  switch (e) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
      return ERROR_ACCESS_DENIED;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EIO:
      return ERROR_GEN_FAILURE;
    case EMFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    default:
      ADD_FAILURE() << "no Windows code for errno " << e;
      return -1;
  }
#else
  return e;
#endif
}

}  // namespace rttest
