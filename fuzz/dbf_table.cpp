// A fuzzed DBF file through the runtime, which parses its header with the
// DBF library: opened with DbUseArea, then every field of every record
// (capped for huge counts, and past the end) read with FieldGet and as a
// packed date with UnPack3Bytes2Date, which must give what its steps give
// on the file's bytes. Nothing stays open.
#include <algorithm>

#include "fuzz/fuzz.hpp"
#include "udf/runtime_test.h"

namespace {

// UnPack3Bytes2Date's steps for field `pos` of the current record, zero
// bytes where the file has none.
std::string literal_date(std::string_view file, const RtUsual* fields, uint32_t pos) {
  if (pos < 1) return "";
  const udf::rt::Value h(DbInfo(RT_DBI_HEADERSIZE));
  const udf::rt::Value s(DbRecordInfo(RT_DBRI_RECSIZE));
  const uint32_t recno = RecNo();
  int64_t at = rt_as_long(h.ptr()) + int64_t{rt_as_long(s.ptr())} * (recno > 1 ? recno - 1 : 0) + 1;
  for (uint32_t i = 1; i < pos; ++i) at += rt_as_long(rt_array_at(rt_array_at(fields, i), 3));
  uint32_t v = 0;
  for (int64_t i = at; i < at + 3; ++i) {
    const bool inside = i >= 0 && i < static_cast<int64_t>(file.size());
    v = v << 8 | (inside ? static_cast<unsigned char>(file[static_cast<std::size_t>(i)]) : 0U);
  }
  const RtUsual number = rt_long(static_cast<int32_t>(v));
  const udf::rt::Value bits(UDF_GetHexaAndBits(&number, 0));
  return fuzz::text_of(_Bytes2Date(1, bits.ptr()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::start();
  static const std::string path = fuzz::scratch() + "/t.dbf";
  const std::string_view file = fuzz::bytes(data, size);
  fuzz::write_file(path, file);
  const uint32_t handles = rt_open_handles();
  if (DbUseArea(path.c_str(), "T") != 0) {
    const udf::rt::Value fields(DbStruct());
    const uint32_t count = rt_array_len(fields.ptr());
    const uint32_t records = RecCount();
    const uint32_t last = std::min<uint32_t>(records, 64) + 1;
    for (uint32_t r = 0; r <= last; ++r) {
      DbGoto(r);
      for (uint32_t f = 1; f <= count; ++f) {
        const udf::rt::Value value(FieldGet(f));
        const RtUsual* name = rt_array_at(rt_array_at(fields.ptr(), f), 1);
        const std::string date = fuzz::text_of(UnPack3Bytes2Date(1, name));
        // A name that two fields share finds the first of them.
        const uint32_t pos = FieldPos(rt_as_string(name).ptr, rt_as_string(name).len);
        FUZZ_CHECK(date == literal_date(file, fields.ptr(), pos));
      }
    }
    DbCloseArea();
  }
  FUZZ_CHECK(rt_open_handles() == handles);
  return 0;
}
