// What the fuzz targets share: the library started once, a silent error
// handler, the input as a STRING, and a scratch directory for files.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/check.hpp"
#include "runtime/rt.hpp"
#include "udf/udf.h"

namespace fuzz {

inline RtUsual RT_CALL ignore_error(void* /*context*/, uint32_t /*argc*/, const RtUsual* /*argv*/) {
  return rt_nil();
}

// Starts the library once; errors raised by the runtime go nowhere.
inline void start() {
  static const bool started = [] {
    __VODLLClassInit();
    udf::rt::Value block(rt_block(&ignore_error, nullptr));
    udf::rt::Value(rt_error_handler(block.ptr()));
    return true;
  }();
  (void)started;
}

inline std::string_view bytes(const uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

inline RtStrView view(std::string_view s) {
  return RtStrView{s.data(), static_cast<uint32_t>(s.size())};
}

// The text of a STRING result, which this releases; traps on anything else.
inline std::string text_of(RtUsual v) {
  const udf::rt::Value owned(v);
  FUZZ_CHECK(owned.tag() == RT_TAG_STRING);
  return std::string(udf::rt::as_string(owned.ptr()));
}

// A directory of this process for the files a target writes.
inline const std::string& scratch() {
  static const std::string dir = [] {
    std::string pattern = "/tmp/udf-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) abort();
    return pattern;
  }();
  return dir;
}

inline void write_file(const std::string& path, std::string_view b) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  if (!b.empty() && std::fwrite(b.data(), 1, b.size(), f) != b.size()) abort();
  std::fclose(f);
}

}  // namespace fuzz
