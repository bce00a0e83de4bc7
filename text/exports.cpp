// The text family's entry points.
#include "frame/frame.hpp"
#include "runtime/rt.hpp"
#include "text/export.hpp"
#include "text/helpers.hpp"
#include "udf/udf.h"

extern "C" UDF_API RtUsual UDF_CALL dummy(uint32_t /*argc*/, const RtUsual* /*argv*/) {
  udf::frame::ensure_init();
  return rt_long(1);
}

extern "C" UDF_API RtUsual UDF_CALL InsertUnderscore(uint32_t argc, const RtUsual* argv) {
  udf::frame::ensure_init();
  return udf::frame::guarded(
      [&] {
        const auto text = udf::rt::as_string(udf::frame::arg(argc, argv, 0));
        return udf::rt::string_result(udf::text::insert_underscore(text));
      },
      udf::rt::empty_string);
}

extern "C" UDF_API RtUsual UDF_CALL OpenDeceased(uint32_t /*argc*/, const RtUsual* /*argv*/) {
  udf::frame::ensure_init();
  udf::text::export_dates(udf::text::kDeceasedInput, udf::text::kDeceasedOutput,
                          udf::text::kDeceasedRecords);
  return rt_nil();
}
