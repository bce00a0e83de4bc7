// The memo exports: the runtime's work area and files at the edges, the
// decoding in memo/dbv.hpp.
#include "frame/frame.hpp"
#include "memo/dbv.hpp"
#include "runtime/rt.hpp"
#include "udf/udf.h"

namespace udf::memo {
namespace {

// A runtime file handle seen through the positioned interface of
// locate_memo/read_memo. Reads go through FRead3 at the handle's position,
// as the host's own reads do, so the ANSI setting applies to them.
class DbvFile {
 public:
  explicit DbvFile(RtHandle h) noexcept : h_(h) {}
  int64_t size() noexcept { return FSeek(h_, 0, 2); }
  uint32_t read(void* to, uint32_t count, int64_t at) noexcept {
    FSeek(h_, at, 0);
    return FRead3(h_, to, count);
  }

 private:
  RtHandle h_;
};

// On scope exit the ANSI setting becomes the table's flag (FALSE until the
// flag is known): unlike the other settings it is left, not restored.
class AnsiLeaver {
 public:
  AnsiLeaver() = default;
  AnsiLeaver(const AnsiLeaver&) = delete;
  AnsiLeaver& operator=(const AnsiLeaver&) = delete;
  ~AnsiLeaver() { SetAnsi(table_flag ? 1 : 0); }
  bool table_flag = false;
};

RtUsual read_memo_of_field(const RtUsual* field_name, const RtUsual* area) {
  // Declared in this order so that they unwind as the host expects: the
  // file closes first, then the ANSI setting, then the noted area.
  const udf::rt::AreaGuard noted(DbSelect(area));
  AnsiLeaver ansi;
  if (DbSelectArea(area) == 0) return udf::rt::empty_string();

  const udf::rt::Value path(DbInfo(RT_DBI_FULLPATH));
  const udf::rt::Value flag(DbInfo(RT_DBI_ANSI));
  ansi.table_flag = rt_as_logic(flag.ptr()) != 0;
  if (ansi.table_flag) SetAnsi(0);

  const DbvPath name(udf::rt::as_string(path.ptr()));
  const udf::rt::File dbv(FOpen2(name.c_str(), RT_FO_READ));
  if (!dbv.ok()) return DosErrString(FError());

  const std::string_view wanted = udf::rt::trim_spaces(udf::rt::as_string(field_name));
  const uint32_t pos = FieldPos(wanted.data(), static_cast<uint32_t>(wanted.size()));
  const udf::rt::Value pointer(FieldGet(pos));
  const std::string_view stored = udf::rt::as_string(pointer.ptr());
  const int32_t offset = pointer_offset(stored);
  if (is_blank(stored) || offset < 0) return udf::rt::empty_string();

  DbvFile file(dbv.get());
  unsigned char peek[kPeekBytes];
  MemoBlock block{};
  if (!locate_memo(file, offset, peek, block)) return udf::rt::empty_string();
  char* text = nullptr;
  udf::rt::Value result(rt_string_alloc(block.length, &text));
  if (result.tag() != RT_STRING) return udf::rt::empty_string();
  read_memo(file, block, peek, text);
  return result.release();
}

}  // namespace
}  // namespace udf::memo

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
    *to = udf::rt::make_string(part);
  };
  store(cDrive, parts.drive);
  store(cDir, parts.dir);
  store(cFile, parts.file);
  store(cExt, parts.ext);
  return rt_nil();
}
