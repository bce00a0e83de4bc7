#include "host/library/functions.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

#include "udf/udf.h"

namespace udf::host {
namespace {

constexpr RtUsual kNil{};

template <class T>
constexpr bool kOutput = std::is_same_v<T, RtUsual*>;

// Where each fixed parameter comes from: its place among the caller's
// arguments, or among the outputs for a by-reference one.
template <class... A>
constexpr std::array<uint32_t, sizeof...(A)> slots() {
  constexpr std::array<bool, sizeof...(A) + 1> kIsOutput{kOutput<A>..., false};
  std::array<uint32_t, sizeof...(A)> slot{};
  uint32_t in = 0;
  uint32_t out = 0;
  for (std::size_t i = 0; i < sizeof...(A); ++i) slot[i] = kIsOutput[i] ? out++ : in++;
  return slot;
}

// One argument of its parameter's C type: missing ones read as NIL.
template <class T>
T pass(const std::vector<RtUsual>& args, std::vector<RtUsual>& outputs, uint32_t slot) {
  const RtUsual* in = slot < args.size() ? &args[slot] : &kNil;
  if constexpr (kOutput<T>) {
    return &outputs[slot];
  } else if constexpr (std::is_same_v<T, RtStrView>) {
    return rt_as_string(in);
  } else if constexpr (std::is_same_v<T, int>) {
    return rt_as_logic(in);
  } else {
    static_assert(std::is_same_v<T, const RtUsual*>, "a parameter type udf cannot pass");
    return in;
  }
}

template <class R, class... A, std::size_t... I>
CallResult call_fixed(void* fn, const std::vector<RtUsual>& args, std::index_sequence<I...>) {
  constexpr auto kSlots = slots<A...>();
  CallResult out;
  out.outputs.assign((std::size_t{kOutput<A>} + ... + 0), RtUsual{});
  const auto f = reinterpret_cast<R(UDF_CALL*)(A...)>(fn);
  if constexpr (std::is_void_v<R>) {
    f(pass<A>(args, out.outputs, kSlots[I])...);
  } else {
    out.value = f(pass<A>(args, out.outputs, kSlots[I])...);
  }
  return out;
}

template <class R, class... A>
CallResult call(void* fn, const std::vector<RtUsual>& args) {
  if constexpr (std::is_same_v<RtDynFn, R (*)(A...)>) {
    CallResult out;
    out.value = reinterpret_cast<RtDynFn>(fn)(static_cast<uint32_t>(args.size()),
                                              args.empty() ? nullptr : args.data());
    return out;
  } else {
    return call_fixed<R, A...>(fn, args, std::index_sequence_for<A...>{});
  }
}

// The form of a prototype, given as a null pointer of its type; `declared`
// counts the outputs too.
template <class R, class... A>
FunctionForm form(R (* /*prototype*/)(A...), std::string_view name, uint32_t declared,
                  RtTag result) {
  constexpr bool kVariable = std::is_same_v<RtDynFn, R (*)(A...)>;
  constexpr auto kByRef = static_cast<uint32_t>((std::size_t{kOutput<A>} + ... + 0));
  return {name, kVariable, declared - kByRef, kByRef, result, &call<R, A...>};
}

}  // namespace

const std::vector<FunctionForm>& function_forms() {
  static const std::vector<FunctionForm> forms{
#define UDF_EXPORT(name, params, result) \
  form(static_cast<decltype(&(name))>(nullptr), #name, params, RT_TAG_##result),
#include "udf/exports.inc"
#undef UDF_EXPORT
  };
  return forms;
}

const FunctionForm* find_function(std::string_view name) {
  for (const auto& f : function_forms()) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

uint64_t result_bound(std::string_view name, const std::vector<RtUsual>& args) {
  constexpr uint64_t kOwnText = 4096;  // a date, a number's rendering, an error text
  const uint64_t growth = name == "UDF_GetHexaAndBits" ? 8 : name == "UDF_Char2Hex" ? 2 : 1;
  uint64_t bytes = 0;
  for (const RtUsual& a : args) {
    if (a.tag == RT_TAG_STRING) bytes += a.v.s.len;
  }
  return growth * bytes + kOwnText;
}

std::string too_large(std::string_view name, uint64_t bound, uint64_t limit) {
  const auto mib = [](uint64_t bytes) { return std::to_string((bytes + (1U << 20) - 1) >> 20); };
  std::string text(name);
  text.append(": its result could take up to ")
      .append(mib(bound))
      .append(" MiB, more than the limit of ")
      .append(mib(limit))
      .append(" MiB (--max-result MIB raises it); not called");
  return text;
}

}  // namespace udf::host
