// What every export stands on: the once-only initialisation, reading the
// variable argument list, and the rule that no exception crosses the C ABI.
#pragma once

#include <cstdint>
#include <new>

#include "udf/runtime.h"

namespace udf::frame {

// Runs the initialisation unless it was attempted already (success or not).
void ensure_init() noexcept;

// The process is detaching the library.
void on_unload() noexcept;

// Parameter i of a variable argument list: NIL when the caller passed fewer.
inline const RtUsual* arg(uint32_t argc, const RtUsual* argv, uint32_t i) noexcept {
  static constexpr RtUsual kNil{};
  return (argv != nullptr && i < argc) ? &argv[i] : &kNil;
}

// Runs an export's body; any exception (only std::bad_alloc is possible)
// ends in the export's specified fallback instead of crossing the boundary.
template <class Body, class Fallback>
RtUsual guarded(Body&& body, Fallback&& fallback) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback();
  }
}

}  // namespace udf::frame
