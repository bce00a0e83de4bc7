// MySplitPath: the four parts concatenated give the path up to its first
// zero byte.
#include "fuzz/fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::start();
  const std::string_view in = fuzz::bytes(data, size);
  RtUsual parts[4] = {};
  const udf::rt::Value result(
      MySplitPath(fuzz::view(in), &parts[0], &parts[1], &parts[2], &parts[3]));
  FUZZ_CHECK(result.tag() == RT_TAG_NIL);
  std::string joined;
  for (auto& p : parts) joined += fuzz::text_of(p);
  FUZZ_CHECK(joined == in.substr(0, in.find('\0')));
  return 0;
}
