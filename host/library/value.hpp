// The runtime's values and files as udf holds them: each one released when
// its scope ends, on every path.
#pragma once

#include <string_view>
#include <utility>

#include "udf/runtime.h"

namespace udf::host {

// The bytes of a STRING (empty for any other value), borrowed from it.
inline std::string_view text_of(const RtUsual* u) {
  const RtStrView s = rt_as_string(u);
  return s.len == 0 ? std::string_view() : std::string_view(s.ptr, s.len);
}

// A value udf owns: a result, an argument it made, an output it was lent.
class RtValue {
 public:
  RtValue() = default;
  explicit RtValue(RtUsual v) : v_(v) {}
  RtValue(RtValue&& other) noexcept : v_(std::exchange(other.v_, RtUsual{})) {}
  RtValue& operator=(RtValue other) noexcept {
    std::swap(v_, other.v_);
    return *this;
  }
  RtValue(const RtValue&) = delete;
  ~RtValue() { rt_clear(&v_); }

  [[nodiscard]] const RtUsual& get() const { return v_; }
  [[nodiscard]] const RtUsual* ptr() const { return &v_; }
  [[nodiscard]] uint32_t tag() const { return v_.tag; }
  [[nodiscard]] std::string_view text() const { return text_of(&v_); }

 private:
  RtUsual v_{};
};

// A runtime file handle, closed when its scope ends.
class RtFile {
 public:
  explicit RtFile(RtHandle h) : h_(h) {}
  RtFile(const RtFile&) = delete;
  RtFile& operator=(const RtFile&) = delete;
  ~RtFile() { FClose(h_); }
  [[nodiscard]] RtHandle get() const { return h_; }
  [[nodiscard]] bool ok() const { return h_ != RT_BAD_HANDLE && h_ != 0; }

 private:
  RtHandle h_;
};

}  // namespace udf::host
