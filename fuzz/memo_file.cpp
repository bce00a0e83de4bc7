// The .dbt and .fpt readers of the DBF library over fuzzed bytes: the first
// byte picks the layout (dBASE III, IV, FoxPro) and the field (M, G, P, and
// a 4-byte binary number or 10 digits), the next 10 bytes are the field, the
// rest is the memo file, copied to a heap block of exactly its size so that
// AddressSanitizer sees any read past it. A memo is never longer than what
// the file holds after its block, a missing one has no bytes, and the
// export column agrees with the reader.
#include "dbf/memo_file.hpp"

#include <string>
#include <vector>

#include "dbf/export.hpp"
#include "fuzz/check.hpp"

namespace {

using dbf::memo::Format;
using dbf::memo::Status;

constexpr std::size_t kFieldBytes = 10;
constexpr char kTypes[] = {'M', 'G', 'P'};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1 + kFieldBytes) return 0;
  const uint8_t pick = data[0];
  const auto format = static_cast<Format>(pick % 3);
  const char type = kTypes[(pick / 3) % 3];
  const std::size_t width = (pick & 0x80) != 0 ? 4 : kFieldBytes;
  const std::vector<uint8_t> field(data + 1, data + 1 + width);
  const std::vector<uint8_t> file(data + 1 + kFieldBytes, data + size);

  dbf::MemorySource source(file);
  dbf::memo::MemoFile memo(source, file.size(), format);
  FUZZ_CHECK(memo.block_size() > 0);
  std::string out = "junk";
  const Status s = memo.read_field(field, type, out);
  uint32_t block = 0;
  const Status named = dbf::memo::block_number(field, block);
  if (s == Status::Text || s == Status::Binary) {
    FUZZ_CHECK(named == Status::Text);
    const uint64_t at = uint64_t{block} * memo.block_size();
    FUZZ_CHECK(at < file.size() && out.size() <= file.size() - at);
    if (format == Format::Dbase3) FUZZ_CHECK(out.find('\x1A') == std::string::npos);
    if (type != 'M') FUZZ_CHECK(s == Status::Binary);
  } else {
    FUZZ_CHECK(out.empty());
    FUZZ_CHECK(named == Status::Text || s == named);
  }

  // The same field as a record's column: the text, its hex, or null.
  dbf::Field f;
  f.name = "MEMO";
  f.type = type;
  f.offset = 1;
  f.width = static_cast<uint32_t>(width);
  std::vector<uint8_t> record(1 + width, ' ');
  std::copy(field.begin(), field.end(), record.begin() + 1);
  bool heard = false;
  auto column = dbf::memo_column(&memo, f, [&](uint32_t, const dbf::Field&, Status why) {
    heard = true;
    FUZZ_CHECK(why == s);
  });
  std::string scratch;
  const dbf::Value v = column(1, record, scratch);
  FUZZ_CHECK(heard == !(s == Status::Text || s == Status::Binary || s == Status::None));
  if (s == Status::Text) FUZZ_CHECK(v.kind == dbf::Kind::Text && v.text == out);
  if (s == Status::Binary) FUZZ_CHECK(v.kind == dbf::Kind::Hex && v.text.size() == 2 * out.size());
  if (s != Status::Text && s != Status::Binary) FUZZ_CHECK(v.missing());
  return 0;
}
