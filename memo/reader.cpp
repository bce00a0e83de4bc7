#include "memo/reader.hpp"

#include "memo/dbv.hpp"
#include "runtime/rt.hpp"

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

}  // namespace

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
  if (!dbv.ok()) return udf::rt::string_result(DosErrString(FError()));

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
  return udf::rt::string_result(block.length,
                                [&](char* text) { read_memo(file, block, peek, text); });
}

}  // namespace udf::memo
