#include "text/helpers.hpp"

#include <algorithm>

#include "frame/frame.hpp"
#include "runtime/rt.hpp"
#include "udf/udf.h"

namespace udf::text {

std::string insert_underscore(std::string_view text) {
  std::string out(udf::rt::trim_spaces(text));
  std::replace(out.begin(), out.end(), ' ', '_');
  return out;
}

}  // namespace udf::text

extern "C" UDF_API RtUsual UDF_CALL dummy(uint32_t /*argc*/, const RtUsual* /*argv*/) {
  udf::frame::ensure_init();
  return rt_long(1);
}

extern "C" UDF_API RtUsual UDF_CALL InsertUnderscore(uint32_t argc, const RtUsual* argv) {
  udf::frame::ensure_init();
  return udf::frame::guarded(
      [&] {
        const auto text = udf::rt::as_string(udf::frame::arg(argc, argv, 0));
        return udf::rt::make_string(udf::text::insert_underscore(text));
      },
      udf::rt::empty_string);
}
