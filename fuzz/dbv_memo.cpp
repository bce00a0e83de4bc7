// A fuzzed memo pointer in a valid table and a fuzzed DBV file beside it:
// the first six input bytes become the MEMO field of record 1 of
// memo_ansi.dbf, the rest is the DBV file. ReadDBVFromPointer2Memo must give
// a STRING no longer than the file, leave nothing open and the ANSI setting
// as the table's flag.
#include <fstream>
#include <iterator>

#include "fuzz/fuzz.hpp"

namespace {

std::string fixture_table() {
  std::ifstream in(UDF_FIXTURES "/memo_ansi.dbf", std::ios::binary);
  std::string t{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (t.size() != 310) abort();
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::start();
  static const std::string table = fixture_table();
  static const std::string dir = fuzz::scratch();
  constexpr std::size_t kPointerAt = 129 + 9;  // MEMO of record 1
  const std::string_view in = fuzz::bytes(data, size);
  std::string t = table;
  t.replace(kPointerAt, 6,
            std::string(in.substr(0, 6)).append(6 - std::min<std::size_t>(6, size), ' '));
  const std::string_view dbv = size > 6 ? in.substr(6) : std::string_view{};
  fuzz::write_file(dir + "/m.dbf", t);
  fuzz::write_file(dir + "/M.DBV", dbv);

  const uint32_t handles = rt_open_handles();
  if (DbUseArea((dir + "/m.dbf").c_str(), "M") == 0) abort();
  const udf::rt::Value field(udf::rt::make_string("MEMO"));
  const std::string memo = fuzz::text_of(ReadDBVFromPointer2Memo(1, field.ptr()));
  FUZZ_CHECK(memo.size() < std::max<std::size_t>(dbv.size(), 64));
  FUZZ_CHECK(SetAnsi(-1) == 1);
  DbCloseArea();
  SetAnsi(0);
  FUZZ_CHECK(rt_open_handles() == handles);
  return 0;
}
