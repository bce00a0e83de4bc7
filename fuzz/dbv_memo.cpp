// A fuzzed memo pointer in a valid table and a fuzzed DBV file beside it:
// the first six input bytes become the MEMO field of record 1 of
// memo_ansi.dbf, the rest is the DBV file. ReadDBVFromPointer2Memo must give
// what its steps give on those bytes, leave nothing open and the ANSI
// setting as the table's flag.
#include <fstream>
#include <iterator>

#include "fuzz/fuzz.hpp"
#include "udf/runtime_test.h"

namespace {

std::string fixture_table() {
  std::ifstream in(UDF_FIXTURES "/memo_ansi.dbf", std::ios::binary);
  std::string t{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (t.size() != 310) abort();
  return t;
}

// The reader's steps on the DBV bytes, zero bytes where the file has none;
// a blank pointer, a negative offset or length: no memo.
std::string literal_memo(std::string_view pointer, std::string_view dbv) {
  if (pointer.find_first_not_of(" \t\r\n") == std::string_view::npos) return "";
  const udf::rt::Value o(DBVConvertPointer(fuzz::view(pointer)));
  const int64_t offset = rt_as_long(o.ptr());
  const auto size = static_cast<int64_t>(dbv.size());
  const auto at = [&](int64_t i) -> unsigned char {
    return i >= 0 && i < size ? static_cast<unsigned char>(dbv[static_cast<std::size_t>(i)]) : 0;
  };
  if (offset < 0 || offset >= size) return "";
  const auto length =
      static_cast<int32_t>(uint32_t{at(offset)} | uint32_t{at(offset + 1)} << 8 |
                           uint32_t{at(offset + 2)} << 16 | uint32_t{at(offset + 3)} << 24);
  if (length < 0 || length >= size) return "";
  std::string text(static_cast<std::size_t>(length), '\0');
  for (int32_t i = 0; i < length; ++i)
    text[static_cast<std::size_t>(i)] = static_cast<char>(at(offset + 6 + i));
  return text;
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
  const udf::rt::Value field(udf::rt::string_result("MEMO"));
  const std::string memo = fuzz::text_of(ReadDBVFromPointer2Memo(1, field.ptr()));
  FUZZ_CHECK(memo == literal_memo(std::string_view(t).substr(kPointerAt, 6), dbv));
  FUZZ_CHECK(SetAnsi(-1) == 1);
  DbCloseArea();
  SetAnsi(0);
  FUZZ_CHECK(rt_open_handles() == handles);
  return 0;
}
