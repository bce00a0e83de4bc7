#include "host/library.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>

#include "frame/exports.hpp"

namespace udf::host {
namespace {

using udf::frame::Param;

constexpr RtUsual kNil{};

// Where each fixed parameter comes from: its place among the caller's
// arguments, or among the outputs for a by-reference one.
constexpr std::array<uint32_t, udf::frame::kMaxParams> slots_of(const udf::frame::Signature& s) {
  std::array<uint32_t, udf::frame::kMaxParams> slots{};
  uint32_t in = 0;
  uint32_t out = 0;
  for (uint32_t i = 0; i < s.arity; ++i) slots[i] = s.params[i] == Param::Output ? out++ : in++;
  return slots;
}

// One argument of its parameter's C type: missing ones read as NIL.
template <class T>
T pass(const std::vector<RtUsual>& args, std::vector<RtUsual>& outputs, uint32_t slot) {
  const RtUsual* in = slot < args.size() ? &args[slot] : &kNil;
  if constexpr (std::is_same_v<T, RtUsual*>) {
    return &outputs[slot];
  } else if constexpr (std::is_same_v<T, RtStrView>) {
    return rt_as_string(in);
  } else if constexpr (std::is_same_v<T, int>) {
    return rt_as_logic(in);
  } else {
    static_assert(std::is_same_v<T, const RtUsual*>);
    return in;
  }
}

template <class R, class... A, std::size_t... I>
CallResult call_fixed(void* fn, const std::vector<RtUsual>& args, std::index_sequence<I...>) {
  constexpr udf::frame::Signature kForm = udf::frame::signature(static_cast<R (*)(A...)>(nullptr));
  constexpr auto kSlots = slots_of(kForm);
  CallResult out;
  out.outputs.assign(kForm.count(Param::Output), RtUsual{});
  const auto f = reinterpret_cast<R(RT_CALL*)(A...)>(fn);
  if constexpr (std::is_void_v<R>) {
    f(pass<A>(args, out.outputs, kSlots[I])...);
  } else {
    out.value = f(pass<A>(args, out.outputs, kSlots[I])...);
  }
  return out;
}

template <class R, class... A>
CallResult call_as(R (* /*prototype*/)(A...), void* fn, const std::vector<RtUsual>& args) {
  if constexpr (std::is_same_v<RtDynFn, R (*)(A...)>) {
    CallResult out;
    out.value = reinterpret_cast<RtDynFn>(fn)(static_cast<uint32_t>(args.size()),
                                              args.empty() ? nullptr : args.data());
    return out;
  } else {
    return call_fixed<R, A...>(fn, args, std::index_sequence_for<A...>{});
  }
}

// The caller of each export, from its prototype, in the order of the list.
template <class F>
CallResult call(void* fn, const std::vector<RtUsual>& args) {
  return call_as(static_cast<F>(nullptr), fn, args);
}

using Caller = CallResult (*)(void*, const std::vector<RtUsual>&);
constexpr auto kCallers = std::to_array<Caller>({
#define UDF_EXPORT(name, params, result) &call<decltype(&(name))>,
#include "udf/exports.inc"
#undef UDF_EXPORT
});

}  // namespace

const std::vector<ExportForm>& export_forms() {
  static const std::vector<ExportForm> forms = [] {
    std::vector<ExportForm> out;
    for (std::size_t i = 0; i < udf::frame::kExports.size(); ++i) {
      const auto& e = udf::frame::kExports[i];
      out.push_back({e.name, e.form.variable, e.inputs(), e.outputs(), e.result, kCallers[i]});
    }
    return out;
  }();
  return forms;
}

const ExportForm* find_export(std::string_view name) {
  for (const auto& f : export_forms()) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

CallResult call_export(const Library& /*lib*/, const ExportForm& form, void* fn,
                       const std::vector<RtUsual>& args) {
  return form.call(fn, args);
}

}  // namespace udf::host
