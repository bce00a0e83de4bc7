#include "dates/reader.hpp"

#include <cstdint>

#include "dates/packed.hpp"
#include "runtime/rt.hpp"

namespace udf::dates {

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
  char text[8];
  packed_to_text(packed_number(bytes), text);
  return udf::rt::string_result({text, sizeof text});
}

}  // namespace udf::dates
