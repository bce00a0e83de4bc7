// _Bytes2Date, UnPackDate and ATAD: each decodes into a small stack buffer
// and hands back a string allocated once at its final size.
#include <cstring>

#include "dates/packed.hpp"
#include "frame/frame.hpp"
#include "runtime/rt.hpp"
#include "udf/udf.h"

namespace {

// Every path returns `result`, so that it is built in the caller's slot.
RtUsual text_result(const char* text, std::size_t size) noexcept {
  char* out = nullptr;
  RtUsual result = rt_string_alloc(static_cast<uint32_t>(size), &out);
  if (result.tag != RT_STRING) {
    result = udf::rt::empty_string();
  } else {
    std::memcpy(out, text, size);
  }
  return result;
}

RtUsual date_result(udf::dates::Date d) noexcept {
  char text[udf::dates::kMaxDateText];
  return text_result(text, udf::dates::date_text(d, text));
}

}  // namespace

extern "C" UDF_API RtUsual UDF_CALL _Bytes2Date(uint32_t argc, const RtUsual* argv) {
  udf::frame::ensure_init();
  const auto bits = udf::rt::as_string(udf::frame::arg(argc, argv, 0));
  return date_result(udf::dates::bits_to_date(bits));
}

extern "C" UDF_API RtUsual UDF_CALL UnPackDate(uint32_t argc, const RtUsual* argv) {
  udf::frame::ensure_init();
  // Anything but a STRING reads as the empty string, which decodes as 0.
  const auto packed = udf::rt::as_string(udf::frame::arg(argc, argv, 0));
  if (udf::dates::is_unpack_empty(packed)) {
    return text_result(udf::dates::kUnpackEmptyText.data(), udf::dates::kUnpackEmptyText.size());
  }
  return date_result(udf::dates::unpack_date(packed));
}

extern "C" UDF_API RtUsual UDF_CALL ATAD(uint32_t argc, const RtUsual* argv) {
  udf::frame::ensure_init();
  char text[udf::dates::kMaxAtadText];
  const auto size = udf::dates::atad_text(rt_as_date(udf::frame::arg(argc, argv, 0)), text);
  return text_result(text, size);
}
