// The library's thin C++ face of the shared runtime: owning values and the
// guards that put back what a call changes (work area, settings, files,
// buffers), so that every path restores by construction.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "udf/runtime.h"

namespace udf::rt {

// An RtUsual that this scope owns; released on scope exit.
class Value {
 public:
  Value() noexcept : v_{} {}
  explicit Value(RtUsual v) noexcept : v_(v) {}
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  Value(Value&& o) noexcept : v_(std::exchange(o.v_, RtUsual{})) {}
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      rt_clear(&v_);
      v_ = std::exchange(o.v_, RtUsual{});
    }
    return *this;
  }
  ~Value() { rt_clear(&v_); }

  [[nodiscard]] const RtUsual& get() const noexcept { return v_; }
  [[nodiscard]] const RtUsual* ptr() const noexcept { return &v_; }
  [[nodiscard]] uint32_t tag() const noexcept { return v_.tag; }
  // Hands the value over to the caller (the result of an export).
  [[nodiscard]] RtUsual release() noexcept { return std::exchange(v_, RtUsual{}); }

 private:
  RtUsual v_;
};

inline std::string_view as_view(RtStrView s) noexcept {
  return s.len == 0 ? std::string_view{} : std::string_view{s.ptr, s.len};
}
inline std::string_view as_string(const RtUsual* u) noexcept { return as_view(rt_as_string(u)); }

// A field name as the work area looks it up: outer spaces dropped.
inline std::string_view trim_spaces(std::string_view s) noexcept {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The empty STRING: it needs no memory, so it never fails.
inline RtUsual empty_string() noexcept { return rt_string(nullptr, 0); }

// A STRING result of `size` bytes that fill(char* out) writes. When the size
// is beyond what a STRING holds or memory runs out, the empty STRING: an
// export that promises a STRING never gives NIL. Every path returns
// `result`, so that it is built in the caller's slot.
template <class Fill>
RtUsual string_result(uint64_t size, Fill&& fill) noexcept {
  char* out = nullptr;
  RtUsual result =
      size <= UINT32_MAX ? rt_string_alloc(static_cast<uint32_t>(size), &out) : RtUsual{};
  if (result.tag != RT_TAG_STRING) {
    result = empty_string();
  } else if (size != 0) {
    fill(out);
  }
  return result;
}
inline RtUsual string_result(std::string_view bytes) noexcept {
  return string_result(bytes.size(),
                       [&](char* out) { std::memcpy(out, bytes.data(), bytes.size()); });
}
// A STRING the runtime made, or the empty STRING in place of its failure.
inline RtUsual string_result(RtUsual made) noexcept {
  if (made.tag == RT_TAG_STRING) return made;
  rt_clear(&made);
  return empty_string();
}

// Notes the current work area and selects it again on scope exit.
class AreaGuard {
 public:
  explicit AreaGuard(uint32_t previous) noexcept : previous_(previous) {}
  AreaGuard(const AreaGuard&) = delete;
  AreaGuard& operator=(const AreaGuard&) = delete;
  ~AreaGuard() {
    RtUsual n = rt_long(static_cast<int32_t>(previous_));
    DbSelect(&n);
  }

 private:
  uint32_t previous_;
};

// Sets one of the runtime's int settings and puts the old value back.
class SettingGuard {
 public:
  using Setter = int32_t(RT_CALL*)(int32_t);
  SettingGuard(Setter set, int32_t value) noexcept : set_(set), saved_(set(value)) {}
  SettingGuard(const SettingGuard&) = delete;
  SettingGuard& operator=(const SettingGuard&) = delete;
  ~SettingGuard() { set_(saved_); }

 private:
  Setter set_;
  int32_t saved_;
};

// Closes a runtime file handle on scope exit (a failed open closes nothing).
class File {
 public:
  explicit File(RtHandle h) noexcept : h_(h) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { FClose(h_); }
  [[nodiscard]] RtHandle get() const noexcept { return h_; }
  [[nodiscard]] bool ok() const noexcept { return h_ != RT_BAD_HANDLE && h_ != 0; }

 private:
  RtHandle h_;
};

}  // namespace udf::rt
