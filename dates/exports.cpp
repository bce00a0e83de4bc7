// The dates family's entry points: each decodes into a small stack buffer
// and hands back a string allocated once at its final size.
#include "dates/packed.hpp"
#include "dates/reader.hpp"
#include "frame/frame.hpp"
#include "runtime/rt.hpp"
#include "udf/udf.h"

namespace {

RtUsual date_result(udf::dates::Date d) noexcept {
  char text[udf::dates::kMaxDateText];
  return udf::rt::string_result({text, udf::dates::date_text(d, text)});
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
    return udf::rt::string_result(udf::dates::kUnpackEmptyText);
  }
  return date_result(udf::dates::unpack_date(packed));
}

extern "C" UDF_API RtUsual UDF_CALL ATAD(uint32_t argc, const RtUsual* argv) {
  udf::frame::ensure_init();
  char text[udf::dates::kMaxAtadText];
  const auto size = udf::dates::atad_text(rt_as_date(udf::frame::arg(argc, argv, 0)), text);
  return udf::rt::string_result({text, size});
}

extern "C" UDF_API RtUsual UDF_CALL UnPack3Bytes2Date(uint32_t argc, const RtUsual* argv) {
  udf::frame::ensure_init();
  return udf::frame::guarded(
      [&] {
        return udf::dates::read_packed_field(udf::frame::arg(argc, argv, 0),
                                             udf::frame::arg(argc, argv, 1));
      },
      udf::rt::empty_string);
}
