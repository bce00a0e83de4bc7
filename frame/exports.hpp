// The export table: every function a host can reach, read from the one list
// (udf/exports.inc) with the calling form that its prototype in udf/udf.h
// declares. Nothing here takes an export's address, so a host may include
// it and still find the functions only in the loaded library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "udf/udf.h"

namespace udf::frame {

// How a parameter of a fixed argument list is passed.
enum class Param : uint8_t {
  String,  // RtStrView: a STRING, borrowed
  Usual,   // const RtUsual *: any value, borrowed; NULL reads as NIL
  Logic,   // int: 0 FALSE, else TRUE
  Output,  // RtUsual *: a variable of the caller's that receives a result
};

inline constexpr std::size_t kMaxParams = 8;

// A calling form: a variable argument list, or the fixed parameters in order.
struct Signature {
  bool variable = false;  // RtUsual f(uint32_t argc, const RtUsual *argv)
  bool returns = false;   // an RtUsual result; else the function returns nothing
  uint32_t arity = 0;     // fixed parameters
  std::array<Param, kMaxParams> params{};

  [[nodiscard]] constexpr uint32_t count(Param p) const noexcept {
    uint32_t n = 0;
    for (uint32_t i = 0; i < arity; ++i) n += params[i] == p ? 1 : 0;
    return n;
  }
};

template <class T>
constexpr Param param_of() noexcept {
  if constexpr (std::is_same_v<T, RtStrView>) {
    return Param::String;
  } else if constexpr (std::is_same_v<T, const RtUsual*>) {
    return Param::Usual;
  } else if constexpr (std::is_same_v<T, int>) {
    return Param::Logic;
  } else {
    static_assert(std::is_same_v<T, RtUsual*>, "a parameter type that no host knows how to pass");
    return Param::Output;
  }
}

// The calling form of a prototype, given as a null pointer of its type.
template <class R, class... A>
constexpr Signature signature(R (* /*prototype*/)(A...)) noexcept {
  static_assert(std::is_same_v<R, RtUsual> || std::is_void_v<R>, "an export returns RtUsual");
  Signature s;
  s.returns = !std::is_void_v<R>;
  if constexpr (std::is_same_v<RtDynFn, R (*)(A...)>) {
    s.variable = true;
  } else {
    static_assert(sizeof...(A) <= kMaxParams);
    s.arity = sizeof...(A);
    std::size_t i = 0;
    ((s.params[i++] = param_of<A>()), ...);
  }
  return s;
}

template <class F>
constexpr Signature signature_of() noexcept {
  return signature(static_cast<F>(nullptr));
}

struct ExportInfo {
  std::string_view name;  // exported name, exactly as hosts spell it
  uint32_t params;        // declared parameter count
  RtTag result;           // NIL for those that give nothing
  Signature form;

  // What a caller supplies, and the variables it lends for outputs.
  [[nodiscard]] constexpr uint32_t inputs() const noexcept {
    return form.variable ? params : params - form.count(Param::Output);
  }
  [[nodiscard]] constexpr uint32_t outputs() const noexcept { return form.count(Param::Output); }
};

inline constexpr auto kExports = std::to_array<ExportInfo>({
#define UDF_EXPORT(name, params, result) \
  {#name, params, RT_TAG_##result, signature_of<decltype(&(name))>()},
#include "udf/exports.inc"
#undef UDF_EXPORT
});

// A fixed list declares as many parameters as its prototype has; a function
// that returns nothing is listed as giving NIL.
constexpr bool forms_agree() noexcept {
  for (const auto& e : kExports) {
    if (!e.form.variable && e.form.arity != e.params) return false;
    if (!e.form.returns && e.result != RT_TAG_NIL) return false;
  }
  return true;
}
static_assert(forms_agree(), "udf/exports.inc disagrees with a prototype of udf/udf.h");

}  // namespace udf::frame
