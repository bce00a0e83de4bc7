// DBVConvertPointer on pointers of any length: a LONG, and bytes after the
// sixth change nothing.
#include "fuzz/fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::start();
  const std::string_view in = fuzz::bytes(data, size);
  const udf::rt::Value offset(DBVConvertPointer(fuzz::view(in)));
  FUZZ_CHECK(offset.tag() == RT_TAG_LONG);
  const udf::rt::Value six(DBVConvertPointer(fuzz::view(in.substr(0, 6))));
  FUZZ_CHECK(rt_as_long(six.ptr()) == rt_as_long(offset.ptr()));
  return 0;
}
