// Every field type's value in every code page: the first byte picks a code
// page (stateful ones among them), the second a field type, the rest are
// the field's bytes, a heap copy of their exact size. The value is decoded
// by its type, its text through the code page, and written as CSV and JSON
// Lines. The output is valid UTF-8 throughout; bytes that are not blank
// never make an empty text; a text reads the same after another text, a
// byte-order mark of either order before it, was decoded; what did not
// decode is counted, by the decoder and by the writer alike; a sample's
// verdict keeps to what it may say.
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dbf/codepage.hpp"
#include "dbf/formats.hpp"
#include "dbf/values.hpp"
#include "fuzz/check.hpp"

namespace {

constexpr const char* kCodePages[] = {
    "437",   "850",   "852",         "866",         "1250",        "1251",   "1252",
    "1253",  "1254",  "1255",        "1256",        "1257",        "1258",   "874",
    "932",   "936",   "949",         "950",         "10000",       "10006",  "10007",
    "10029", "TCVN",  "UTF-8",       "UTF-16",      "UTF-16BE",    "UTF-32", "UTF-7",
    "88591", "ascii", "ISO-2022-JP", "ISO-2022-KR", "ISO-2022-CN", "EUC-JP", "GB18030",
};
constexpr std::string_view kTypes = "CVNFDLIB+OYT@MGPQW0";

const dbf::TextDecoder* decoder_for(uint8_t pick) {
  static std::vector<std::optional<dbf::TextDecoder>> decoders(std::size(kCodePages));
  static std::vector<bool> opened(std::size(kCodePages));
  const std::size_t i = pick % std::size(kCodePages);
  if (!opened[i]) {
    decoders[i] = dbf::TextDecoder::open(kCodePages[i]);
    opened[i] = true;
  }
  return decoders[i] ? &*decoders[i] : nullptr;
}

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    const std::size_t len = b < 0x80                 ? 1
                            : b >= 0xC2 && b <= 0xDF ? 2
                            : (b & 0xF0) == 0xE0     ? 3
                            : b >= 0xF0 && b <= 0xF4 ? 4
                                                     : 0;
    if (len == 0 || i + len > s.size()) return false;
    char32_t c = len == 1 ? b : b & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
      const auto next = static_cast<uint8_t>(s[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = c << 6 | (next & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if ((len > 1 && c < kLeast[len]) || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

bool blank(std::span<const uint8_t> bytes) {
  for (const uint8_t b : bytes) {
    if (b != ' ' && b != 0) return false;
  }
  return true;
}

std::string decoded(const dbf::TextDecoder& d, std::string_view bytes) {
  std::string out;
  d.append(bytes, out);
  return out;
}

std::size_t replacements(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t at = s.find(dbf::os::kReplacement); at != std::string_view::npos;
       at = s.find(dbf::os::kReplacement, at + 1)) {
    ++n;
  }
  return n;
}

// How many U+FFFD stand for bytes that did not decode.
std::size_t check_text(const dbf::TextDecoder& d, std::string_view text) {
  std::string once;
  const std::size_t replaced = d.append(text, once);
  FUZZ_CHECK(valid_utf8(once));
  FUZZ_CHECK(!once.empty() || text.empty());
  FUZZ_CHECK(replaced <= replacements(once));
  for (const std::string_view mark : {"\xFE\xFF", "\xFF\xFE"}) {
    decoded(d, std::string(mark) + std::string(text));
    FUZZ_CHECK(decoded(d, text) == once);
  }
  return replaced;
}

void check_sample(std::string_view text) {
  const std::vector<std::string> values = {std::string(text)};
  const dbf::SampleVerdict v = dbf::judge_sample(values);
  FUZZ_CHECK(v.code_page == 0 || v.code_page == 850 || v.code_page == 1252 || v.code_page == 65001);
  FUZZ_CHECK((v.code_page == 0) == (v.past_ascii == 0));
  FUZZ_CHECK(v.utf8 == (v.code_page == 65001));
  FUZZ_CHECK(v.fits_850 <= v.past_ascii && v.fits_1252 <= v.past_ascii);
}

// `undecoded`: whether the field's text held bytes that did not decode.
void check_written(dbf::Format format, const dbf::TextDecoder& d, const dbf::Field& f,
                   std::span<const uint8_t> record, std::optional<bool> undecoded) {
  const std::vector<dbf::Column> columns = {{"A", &f, false, false, {}}};
  dbf::StringSink sink;
  dbf::RecordWriter w(format, sink, d, {"A"});
  w.record(columns, 1, record);
  FUZZ_CHECK(w.finish());
  FUZZ_CHECK(valid_utf8(sink.text));
  if (undecoded) FUZZ_CHECK((w.undecoded()[0] == 1) == *undecoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const dbf::TextDecoder* d = decoder_for(data[0]);
  if (d == nullptr) return 0;  // a code page this system lacks
  const dbf::Field f{"A", kTypes[data[1] % kTypes.size()], static_cast<uint32_t>(size - 2), 0, 1};
  const std::unique_ptr<uint8_t[]> record(new uint8_t[size - 1]);
  record[0] = ' ';
  std::memcpy(record.get() + 1, data + 2, size - 2);
  const std::span<const uint8_t> rec(record.get(), size - 1);
  std::string scratch;
  const dbf::Value v = dbf::decode(f, rec, scratch);
  const bool blank_bytes = blank(rec.subspan(1));
  if (f.type == 'C' && !blank_bytes) FUZZ_CHECK(!v.missing());
  if (!blank_bytes) FUZZ_CHECK(v.missing() || !v.text.empty());
  std::optional<bool> undecoded;
  if (v.kind == dbf::Kind::Text) {
    const std::size_t replaced = check_text(*d, v.text);
    if (f.type == 'C') undecoded = replaced > 0;
    check_sample(v.text);
  }
  check_written(dbf::Format::Csv, *d, f, rec, undecoded);
  check_written(dbf::Format::JsonLines, *d, f, rec, undecoded);
  return 0;
}
