// UnPack3Bytes2Date: the packed date in a field of the current record, read
// from the table file itself rather than the work area's copy of the record.
#include <cstdint>

#include "dates/packed.hpp"
#include "frame/frame.hpp"
#include "runtime/rt.hpp"
#include "udf/udf.h"

namespace udf::dates {
namespace {

RtUsual read_packed_field(const RtUsual* field_name, const RtUsual* area) {
  const udf::rt::AreaGuard noted(DbSelect(area));
  if (DbSelectArea(area) == 0) return udf::rt::empty_string();

  const udf::rt::Value fields(DbStruct());
  const udf::rt::Value table(DbInfo(RT_DBI_FILEHANDLE));
  const udf::rt::Value header(DbInfo(RT_DBI_HEADERSIZE));
  const udf::rt::Value record(DbRecordInfo(RT_DBRI_RECSIZE));
  const auto handle = reinterpret_cast<RtHandle>(rt_as_ptr(table.ptr()));
  const int64_t record_size = rt_as_long(record.ptr());

  // The runtime keeps the handle's position itself: these seeks cost no
  // system call, and the read below is the one access to the file.
  const int64_t first = FSeek(handle, rt_as_long(header.ptr()), 0);
  const uint32_t recno = RecNo();
  if (recno > 1) FSeek(handle, first + record_size * (recno - 1), 0);

  const std::string_view wanted = udf::rt::trim_spaces(udf::rt::as_string(field_name));
  const uint32_t pos = FieldPos(wanted.data(), static_cast<uint32_t>(wanted.size()));
  if (pos < 1) return udf::rt::empty_string();

  int64_t before = 0;
  for (uint32_t i = 1; i < pos; ++i) {
    const RtUsual* width = rt_array_at(rt_array_at(fields.ptr(), i), 3);
    before += rt_as_long(width);
  }
  FSeek(handle, before + 1, 1);  // + 1: the deletion flag

  unsigned char bytes[3] = {};  // what a read at the end leaves stays zero
  FRead3(handle, bytes, sizeof bytes);
  const uint32_t packed = uint32_t{bytes[0]} << 16 | uint32_t{bytes[1]} << 8 | bytes[2];
  char text[8];
  packed_to_text(packed, text);
  return rt_string(text, sizeof text);
}

}  // namespace
}  // namespace udf::dates

extern "C" UDF_API RtUsual UDF_CALL UnPack3Bytes2Date(uint32_t argc, const RtUsual* argv) {
  udf::frame::ensure_init();
  return udf::frame::guarded(
      [&] {
        return udf::dates::read_packed_field(udf::frame::arg(argc, argv, 0),
                                             udf::frame::arg(argc, argv, 1));
      },
      udf::rt::empty_string);
}
