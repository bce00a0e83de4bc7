// UDF_GetHexaAndBits. The number path works from the value's tag, decimal
// places and value alone: a point appears in a number's display text exactly
// when it carries decimal places, and a "-" exactly when a whole number is
// below zero, so the display settings are neither read nor changed.
#include <limits>

#include "frame/frame.hpp"
#include "hex/render.hpp"
#include "runtime/rt.hpp"
#include "udf/udf.h"

namespace {

// The result is sized first and written in place: the one allocation of the
// call is the result itself. Every path returns `result`, so that it is built
// in the caller's slot and never copied.
RtUsual pattern_result(udf::hex::Pattern p, bool hexa) noexcept {
  const auto size = udf::hex::rendered_size(p, hexa);
  char* out = nullptr;
  RtUsual result = rt_string_alloc(static_cast<uint32_t>(size), &out);
  if (result.tag != RT_STRING) {
    result = udf::rt::empty_string();
  } else if (size != 0) {
    udf::hex::render(p, hexa, out);
  }
  return result;
}

RtUsual string_result(std::string_view in, bool hexa) noexcept {
  const std::size_t per_byte = hexa ? 2 : 8;
  // Beyond what one string can hold there is nothing to show.
  if (in.size() > std::numeric_limits<uint32_t>::max() / per_byte) return udf::rt::empty_string();
  char* out = nullptr;
  RtUsual result = rt_string_alloc(static_cast<uint32_t>(in.size() * per_byte), &out);
  if (result.tag != RT_STRING) {
    result = udf::rt::empty_string();
  } else if (hexa) {
    udf::hex::bytes_to_hex(in, out);
  } else {
    udf::hex::bytes_to_bits(in, out);
  }
  return result;
}

}  // namespace

extern "C" UDF_API RtUsual UDF_CALL UDF_GetHexaAndBits(const RtUsual* uValue, int lHexa) {
  udf::frame::ensure_init();
  const bool hexa = lHexa != 0;
  if (uValue == nullptr) return udf::rt::empty_string();
  switch (uValue->tag) {
    case RT_LONG:
      return pattern_result(udf::hex::whole_pattern(uValue->v.l), hexa);
    case RT_FLOAT:
      return pattern_result(udf::hex::float_pattern(uValue->v.f, uValue->decimals), hexa);
    case RT_STRING:
      return string_result(udf::rt::as_string(uValue), hexa);
    default:
      return udf::rt::empty_string();
  }
}
