// The error record behind an OBJECT value: owns the texts its info points to.
#pragma once

#include <string>

#include "udf/runtime.h"

namespace udfrt {

class ErrorObject {
 public:
  explicit ErrorObject(const RtErrorInfo& in);
  ErrorObject(const ErrorObject&) = delete;
  ErrorObject& operator=(const ErrorObject&) = delete;
  ~ErrorObject() = default;
  [[nodiscard]] const RtErrorInfo& info() const noexcept { return info_; }

 private:
  std::string subsystem_;
  std::string description_;
  std::string arg_;
  RtErrorInfo info_{};
};

RtUsual make_object(const RtErrorInfo& info);

}  // namespace udfrt
