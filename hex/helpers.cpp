#include "hex/helpers.hpp"

#include <algorithm>

#include "frame/frame.hpp"
#include "runtime/rt.hpp"
#include "udf/udf.h"

using udf::rt::as_view;

extern "C" UDF_API RtUsual UDF_CALL UDF_Char2Hex(RtStrView cString) {
  udf::frame::ensure_init();
  // The decimal-places setting plays no part in the digits, but the host
  // sees it zeroed for the call and put back after, as it always has.
  const udf::rt::SettingGuard decimals(&SetDecimal, 0);
  const auto in = as_view(cString);
  if (in.size() > UINT32_MAX / 2) return udf::rt::empty_string();
  char* out = nullptr;
  RtUsual result = rt_string_alloc(static_cast<uint32_t>(in.size() * 2), &out);
  if (result.tag != RT_STRING) return udf::rt::empty_string();
  udf::hex::to_hex(in, out);
  return result;
}

extern "C" UDF_API RtUsual UDF_CALL UDF_GetReversedString(RtStrView cString) {
  udf::frame::ensure_init();
  const auto in = as_view(cString);
  char* out = nullptr;
  RtUsual result = rt_string_alloc(static_cast<uint32_t>(in.size()), &out);
  if (result.tag != RT_STRING) return udf::rt::empty_string();
  std::reverse_copy(in.begin(), in.end(), out);
  return result;
}

extern "C" UDF_API RtUsual UDF_CALL UDF_Hex2Dec(RtStrView cHex) {
  udf::frame::ensure_init();
  return rt_long(udf::hex::hex2dec(as_view(cHex)));
}
