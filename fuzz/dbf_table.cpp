// A fuzzed DBF file through the runtime: opened with DbUseArea, then every
// field of every record (capped for huge counts, and past the end) read with
// FieldGet and as a packed date with UnPack3Bytes2Date. Nothing stays open.
#include <algorithm>

#include "fuzz/fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::start();
  static const std::string path = fuzz::scratch() + "/t.dbf";
  fuzz::write_file(path, fuzz::bytes(data, size));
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
        FUZZ_CHECK(date.empty() || date.size() >= 8);
      }
    }
    DbCloseArea();
  }
  FUZZ_CHECK(rt_open_handles() == handles);
  return 0;
}
