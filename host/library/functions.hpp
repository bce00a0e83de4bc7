// UDF-DLL's exported functions as udf calls them: each one's calling form,
// from the one list (udf/exports.inc) and its prototype in udf/udf.h, and
// a call in that form with the arguments a user gave.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "udf/runtime.h"

namespace udf::host {

struct CallResult {
  RtUsual value{};               // owned by the caller
  std::vector<RtUsual> outputs;  // by-reference outputs, owned by the caller
};

// An exported function's calling form.
struct FunctionForm {
  std::string_view name;
  bool variable;    // RtUsual f(uint32_t argc, const RtUsual *argv)
  uint32_t params;  // what the caller passes on the command line
  uint32_t by_ref;  // outputs the host supplies after them
  RtTag result;     // NIL for those that give nothing
  // Calls fn, the function found in the library, with borrowed arguments:
  // missing ones are NIL, extra ones are passed on and not read.
  CallResult (*call)(void* fn, const std::vector<RtUsual>& args);
};

// Every exported function, in the list's order.
const std::vector<FunctionForm>& function_forms();
// By its exact name; null when the library exports no such function.
const FunctionForm* find_function(std::string_view name);

// The most bytes the result of `name` (exported or registered) can take
// with these arguments: its growth per byte of string arguments (hex 2,
// bits 8, the rest 1), and room for a short text of its own.
uint64_t result_bound(std::string_view name, const std::vector<RtUsual>& args);
// "NAME: its result could take up to N MiB, more than ..." for a call
// refused by that bound.
std::string too_large(std::string_view name, uint64_t bound, uint64_t limit);

}  // namespace udf::host
