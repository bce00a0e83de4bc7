// The memo family's entry points.
#include "frame/frame.hpp"
#include "memo/dbv.hpp"
#include "memo/reader.hpp"
#include "runtime/rt.hpp"
#include "udf/udf.h"

extern "C" UDF_API RtUsual UDF_CALL ReadDBVFromPointer2Memo(uint32_t argc, const RtUsual* argv) {
  udf::frame::ensure_init();
  return udf::frame::guarded(
      [&] {
        return udf::memo::read_memo_of_field(udf::frame::arg(argc, argv, 0),
                                             udf::frame::arg(argc, argv, 1));
      },
      udf::rt::empty_string);
}

extern "C" UDF_API RtUsual UDF_CALL DBVConvertPointer(RtStrView cPointer) {
  udf::frame::ensure_init();
  return rt_long(udf::memo::pointer_offset(udf::rt::as_view(cPointer)));
}

extern "C" UDF_API RtUsual UDF_CALL MySplitPath(RtStrView cPath, RtUsual* cDrive, RtUsual* cDir,
                                                RtUsual* cFile, RtUsual* cExt) {
  udf::frame::ensure_init();
  // The parts are views into cPath of any length: a part longer than the
  // host's fixed buffers (3, 256, 256, 8 bytes with the zero byte) is
  // handed back whole, never cut short, and nothing is written past a
  // buffer because none is used.
  const udf::memo::PathParts parts = udf::memo::split_path(udf::rt::as_view(cPath));
  const auto store = [](RtUsual* to, std::string_view part) {
    if (to == nullptr) return;
    rt_clear(to);
    *to = udf::rt::string_result(part);
  };
  store(cDrive, parts.drive);
  store(cDir, parts.dir);
  store(cFile, parts.file);
  store(cExt, parts.ext);
  return rt_nil();
}
