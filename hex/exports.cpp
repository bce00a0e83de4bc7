// The hex family's entry points. UDF_GetHexaAndBits' number path works from
// the value's tag, decimal places and value alone: a point appears in a
// number's display text exactly when it carries decimal places, and a "-"
// exactly when a whole number is below zero, so the display settings are
// neither read nor changed.
#include <algorithm>
#include <cstdint>

#include "frame/frame.hpp"
#include "hex/digits.hpp"
#include "hex/render.hpp"
#include "runtime/rt.hpp"
#include "udf/udf.h"

using udf::rt::as_view;
using udf::rt::string_result;

extern "C" UDF_API RtUsual UDF_CALL UDF_Char2Hex(RtStrView cString) {
  udf::frame::ensure_init();
  // The decimal-places setting plays no part in the digits, but the host
  // sees it zeroed for the call and put back after, as it always has.
  const udf::rt::SettingGuard decimals(&SetDecimal, 0);
  const auto in = as_view(cString);
  return string_result(uint64_t{in.size()} * 2,
                       [&](char* out) { udf::hex::bytes_to_hex(in, out); });
}

extern "C" UDF_API RtUsual UDF_CALL UDF_GetReversedString(RtStrView cString) {
  udf::frame::ensure_init();
  const auto in = as_view(cString);
  return string_result(in.size(), [&](char* out) { std::reverse_copy(in.begin(), in.end(), out); });
}

extern "C" UDF_API RtUsual UDF_CALL UDF_Hex2Dec(RtStrView cHex) {
  udf::frame::ensure_init();
  return rt_long(udf::hex::hex2dec(as_view(cHex)));
}

extern "C" UDF_API RtUsual UDF_CALL UDF_GetHexaAndBits(const RtUsual* uValue, int lHexa) {
  udf::frame::ensure_init();
  const bool hexa = lHexa != 0;
  if (uValue == nullptr) return udf::rt::empty_string();
  const auto pattern = [&](udf::hex::Pattern p) {
    return string_result(udf::hex::rendered_size(p, hexa),
                         [&](char* out) { udf::hex::render(p, hexa, out); });
  };
  switch (uValue->tag) {
    case RT_TAG_LONG:
      return pattern(udf::hex::whole_pattern(uValue->v.l));
    case RT_TAG_FLOAT:
      return pattern(udf::hex::float_pattern(uValue->v.f, uValue->decimals));
    case RT_TAG_STRING: {
      // Beyond what one string can hold there is nothing to show.
      const auto in = udf::rt::as_string(uValue);
      return string_result(uint64_t{in.size()} * (hexa ? 2 : 8), [&](char* out) {
        if (hexa) {
          udf::hex::bytes_to_hex(in, out);
        } else {
          udf::hex::bytes_to_bits(in, out);
        }
      });
    }
    default:
      return udf::rt::empty_string();
  }
}
