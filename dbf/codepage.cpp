#include "dbf/codepage.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <utility>

#include "dbf/ascii_case.hpp"
#include "dbf/layout.hpp"
#include "dbf/memo_file.hpp"
#include "dbf/values.hpp"

namespace dbf {
namespace {

// How many bytes from the start are ASCII; eight at a time.
std::size_t ascii_prefix(std::string_view s) {
  std::size_t i = 0;
  for (uint64_t x = 0; i + 8 <= s.size(); i += 8) {
    std::memcpy(&x, s.data() + i, 8);
    if ((x & 0x8080808080808080) != 0) break;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

uint32_t digits(std::string_view s) noexcept {
  uint32_t n = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), n);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() ? n : 0;
}

// ISO 8859 parts as .cpg files and people write them: "iso-8859-2",
// "ISO8859_2", "88592"; 0 for anything else.
uint32_t iso8859_number(std::string_view n) noexcept {
  const auto skip_dash = [&n] {
    if (!n.empty() && (n.front() == '-' || n.front() == '_')) n.remove_prefix(1);
  };
  if (n.starts_with("iso")) {
    n.remove_prefix(3);
    skip_dash();
  }
  if (!n.starts_with("8859")) return 0;
  n.remove_prefix(4);
  skip_dash();
  const uint32_t part = digits(n);
  return part > 0 && part < 17 ? 28590 + part : 0;
}

void append_utf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The UTF-8 character that starts at s[i], a byte past ASCII: its length,
// or 0 when it is none, with `part` the bytes that one U+FFFD stands for
// (the most of a character before it went wrong, as Unicode counts them)
// and `cut` when the text ended inside it.
struct Utf8Step {
  std::size_t length = 0;
  std::size_t part = 1;
  bool cut = false;
};
Utf8Step utf8_step(std::string_view s, std::size_t i) {
  const auto b = static_cast<uint8_t>(s[i]);
  std::size_t length = 0;
  uint8_t low = 0x80;  // the second byte's range, narrower after some leads
  uint8_t high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    low = b == 0xE0 ? 0xA0 : low;    // no overlong forms
    high = b == 0xED ? 0x9F : high;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    low = b == 0xF0 ? 0x90 : low;
    high = b == 0xF4 ? 0x8F : high;  // nothing past U+10FFFF
  } else {
    return {};
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k == s.size()) return {0, k, true};
    const auto c = static_cast<uint8_t>(s[i + k]);
    if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return {0, k, false};
  }
  return {length, length, false};
}

// Appends `s` with each part that is no UTF-8 as one U+FFFD; how many.
std::size_t append_valid_utf8(std::string_view s, std::string& out) {
  std::size_t replaced = 0;
  std::size_t start = 0;  // of the valid text not appended yet
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<uint8_t>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Step step = utf8_step(s, i);
    if (step.length != 0) {
      i += step.length;
      continue;
    }
    out.append(s.substr(start, i - start)).append(os::kReplacement);
    ++replaced;
    i += step.part;
    start = i;
  }
  out.append(s.substr(start));
  return replaced;
}

std::size_t count_replacements(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t at = s.find(os::kReplacement); at != std::string_view::npos;
       at = s.find(os::kReplacement, at + os::kReplacement.size())) {
    ++n;
  }
  return n;
}

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (static_cast<uint8_t>(s[i]) < 0x80) continue;
    const Utf8Step step = utf8_step(s, i);
    if (step.length == 0) return false;
    i += step.length - 1;
  }
  return true;
}

// The characters of two bytes or more in `s` when it is valid UTF-8 (one
// cut short at its end allowed: a field's width cuts text where it falls);
// nullopt when it is not.
std::optional<uint64_t> utf8_chars(std::string_view s) {
  uint64_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (static_cast<uint8_t>(s[i]) < 0x80) continue;
    const Utf8Step step = utf8_step(s, i);
    if (step.cut) return n;
    if (step.length == 0) return std::nullopt;
    ++n;
    i += step.length - 1;
  }
  return n;
}

constexpr uint32_t kUtf8Number = 65001;

// Mac Greek (10006), bytes 0x80-0xFF, which glibc's iconv lacks under any
// name; Apple's own mapping.
constexpr char16_t kMacGreek[128] = {
    0x00C4, 0x00B9, 0x00B2, 0x00C9, 0x00B3, 0x00D6, 0x00DC, 0x0385, 0x00E0, 0x00E2, 0x00E4, 0x0384,
    0x00A8, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00A3, 0x2122, 0x00EE, 0x00EF, 0x2022, 0x00BD,
    0x2030, 0x00F4, 0x00F6, 0x00A6, 0x20AC, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x0393, 0x0394, 0x0398,
    0x039B, 0x039E, 0x03A0, 0x00DF, 0x00AE, 0x00A9, 0x03A3, 0x03AA, 0x00A7, 0x2260, 0x00B0, 0x00B7,
    0x0391, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x0392, 0x0395, 0x0396, 0x0397, 0x0399, 0x039A, 0x039C,
    0x03A6, 0x03AB, 0x03A8, 0x03A9, 0x03AC, 0x039D, 0x00AC, 0x039F, 0x03A1, 0x2248, 0x03A4, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x03A5, 0x03A7, 0x0386, 0x0388, 0x0153, 0x2013, 0x2015, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x0389, 0x038A, 0x038C, 0x038E, 0x03AD, 0x03AE, 0x03AF, 0x03CC, 0x038F,
    0x03CD, 0x03B1, 0x03B2, 0x03C8, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03BE, 0x03BA,
    0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03CE, 0x03C1, 0x03C3, 0x03C4, 0x03B8, 0x03C9, 0x03C2,
    0x03C7, 0x03C5, 0x03B6, 0x03CA, 0x03CB, 0x0390, 0x03B0, 0x00AD};
constexpr uint32_t kMacGreekNumber = 10006;

}  // namespace

Driver language_driver(uint8_t byte) noexcept {
  for (const auto& d : kLanguageDrivers) {
    if (d.byte == byte) return {d.code_page, d.name};
  }
  return {};
}

uint32_t code_page_number(std::string_view name) noexcept {
  const std::string n = ascii_lower(name);
  static constexpr std::pair<std::string_view, uint32_t> kNamed[] = {
      {"mac_roman", 10000}, {"macintosh", 10000}, {"mac_cyrillic", 10007}, {"mac_latin2", 10029},
      {"mac_greek", 10006}, {"latin1", 28591},    {"utf-8", 65001},        {"utf8", 65001},
      {"ascii", 20127},     {"utf-7", 65000},     {"utf7", 65000},         {"iso-2022-jp", 50220},
  };
  for (const auto& [alias, number] : kNamed) {
    if (n == alias) return number;
  }
  if (const uint32_t iso = iso8859_number(n); iso != 0) return iso;
  // "ANSI 1251" is how some shapefile writers name a Windows code page.
  for (std::string_view prefix : {"cp", "windows-", "ibm", "x-mac-", "ansi ", "ansi_", "ansi"}) {
    if (n.starts_with(prefix)) return digits(std::string_view(n).substr(prefix.size()));
  }
  return digits(n);
}

std::string table_code_page(uint8_t driver, std::string_view name) {
  if (!name.empty()) return std::string(name);
  const uint16_t cp = language_driver(driver).code_page;
  return std::to_string(cp == 0 ? kDefaultCodePage : cp);
}

TextDecoder::~TextDecoder() = default;

TextDecoder TextDecoder::raw() {
  TextDecoder d;
  d.raw_ = true;
  d.by_byte_ = true;
  d.ascii_same_ = true;
  for (int b = 0; b < 256; ++b) {
    d.map_[b][0] = static_cast<char>(b);
    d.map_len_[b] = 1;
  }
  return d;
}

void TextDecoder::finish_map() {
  ascii_same_ = true;
  for (int b = 0; b < 0x80; ++b) {
    ascii_same_ = ascii_same_ && map_len_[b] == 1 && map_[b][0] == static_cast<char>(b);
  }
  for (int b = 0; b < 256; ++b) {
    lacks_[b] = std::string_view(map_[b].data(), map_len_[b]) == os::kReplacement;
  }
}

std::optional<TextDecoder> TextDecoder::built_in(uint32_t number) {
  if (number != kMacGreekNumber) return std::nullopt;
  TextDecoder d;
  std::string one;
  for (int b = 0; b < 256; ++b) {
    one.clear();
    append_utf8(b < 0x80 ? static_cast<char32_t>(b) : kMacGreek[b - 0x80], one);
    std::copy(one.begin(), one.end(), d.map_[b].begin());
    d.map_len_[b] = static_cast<uint8_t>(one.size());
  }
  d.by_byte_ = true;
  d.finish_map();
  return d;
}

std::optional<TextDecoder> TextDecoder::open(std::string_view name) {
  TextDecoder d;
  const uint32_t number = code_page_number(name);
  if (number == kUtf8Number) {
    // Checked here, not converted: glibc passes five- and six-byte forms
    // and code points past U+10FFFF through as they are.
    d.utf8_ = true;
    return d;
  }
  d.converter_ = os::open_converter(name, number);
  if (!d.converter_) return built_in(number);
  if (!os::single_byte(*d.converter_)) return d;
  std::string one;
  for (int b = 0; b < 256; ++b) {
    one.clear();
    const char c = static_cast<char>(b);
    os::to_utf8(*d.converter_, std::string_view(&c, 1), one);
    if (one.empty() || one.size() > 4) return d;  // not one character a byte after all
    std::copy(one.begin(), one.end(), d.map_[b].begin());
    d.map_len_[b] = static_cast<uint8_t>(one.size());
  }
  d.by_byte_ = true;
  d.finish_map();
  return d;
}

std::size_t TextDecoder::append(std::string_view bytes, std::string& out) const {
  if (utf8_) return append_valid_utf8(bytes, out);
  if (!by_byte_) return converted(bytes, out);
  std::size_t replaced = 0;
  // Runs of ASCII go in one piece: most text is ASCII in every code page.
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (ascii_same_) {
      i += ascii_prefix(bytes.substr(i));
      if (i == bytes.size()) break;
    }
    const auto b = static_cast<unsigned char>(bytes[i]);
    out.append(bytes.data() + start, i - start);
    out.append(map_[b].data(), map_len_[b]);
    replaced += lacks(b) ? 1 : 0;
    start = i + 1;
  }
  out.append(bytes.data() + start, bytes.size() - start);
  return replaced;
}

// Through the system's converter, a text at a time. Its U+FFFD are counted
// from what it gave: a converter has no other way to say what it lacked.
std::size_t TextDecoder::converted(std::string_view bytes, std::string& out) const {
  const std::size_t before = out.size();
  os::to_utf8(*converter_, bytes, out);
  if (out.size() == before && !bytes.empty()) out += os::kReplacement;
  if (!valid_utf8(std::string_view(out).substr(before))) {
    const std::string made = out.substr(before);  // what no converter should make
    out.resize(before);
    append_valid_utf8(made, out);
  }
  return count_replacements(std::string_view(out).substr(before));
}

// ---- a table that names no code page ----

namespace {

constexpr uint32_t kSampleRecords = 4096;
constexpr std::size_t kSampleBytes = std::size_t{64} * 1024;  // of values past ASCII
constexpr std::size_t kCpgBytes = 256;                        // a name, a line ending, blanks

bool past_ascii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// What bytes 0x80-0xFF are in 850 and in 1252: l a lower-case letter, u an
// upper-case one, a an apostrophe (1252's right single quote), . the rest.
constexpr std::string_view kLetters850 =
    "ullllllllllllluuululllllluul.u.l"
    "lllllu...............uuu........"
    "......lu........luuuuluuu.....u."
    "uluululluuuulu..................";
constexpr std::string_view kLetters1252 =
    "...l......u.u.u...a.......l.l.lu"
    ".....................l.........."
    "uuuuuuuuuuuuuuuuuuuuuuu.uuuuuuul"
    "lllllllllllllllllllllll.llllllll";

char letter_kind(uint8_t b, std::string_view high) {
  if (b >= 0x80) return high[b - 0x80];
  if (b >= 'a' && b <= 'z') return 'l';
  if (b >= 'A' && b <= 'Z') return 'u';
  return '.';
}

// Whether a byte past ASCII read as `kind` fits between its neighbours
// (each 'l', 'u' or not a letter): a lower-case letter anywhere but between
// two capitals, a capital at a word's start or among capitals, an
// apostrophe between letters. Wrong code pages give symbols, box lines and
// capitals inside lower-case words.
bool fits(char kind, char prev, char next) {
  const bool p = prev == 'l' || prev == 'u';
  const bool n = next == 'l' || next == 'u';
  if (!p && !n) return false;  // no word around it: no evidence
  switch (kind) {
    case 'l':
      return !(prev == 'u' && next == 'u');
    case 'u':
      return !p || (prev == 'u' && next != 'l');
    case 'a':
      return p && n;
    default:
      return false;
  }
}

uint64_t fitting_letters(std::string_view s, std::string_view high) {
  uint64_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!past_ascii(s[i])) continue;
    const char prev = i > 0 ? letter_kind(static_cast<uint8_t>(s[i - 1]), high) : '.';
    const char next = i + 1 < s.size() ? letter_kind(static_cast<uint8_t>(s[i + 1]), high) : '.';
    n += fits(letter_kind(static_cast<uint8_t>(s[i]), high), prev, next) ? 1 : 0;
  }
  return n;
}

}  // namespace

SampleVerdict judge_sample(std::span<const std::string> values) noexcept {
  SampleVerdict v;
  bool valid = true;
  for (const std::string& s : values) {
    ++v.values;
    v.bytes += s.size();
    v.past_ascii += static_cast<uint64_t>(std::count_if(s.begin(), s.end(), past_ascii));
    const auto chars = utf8_chars(s);
    valid = valid && chars.has_value();
    v.utf8_chars += chars.value_or(0);
    v.fits_850 += fitting_letters(s, kLetters850);
    v.fits_1252 += fitting_letters(s, kLetters1252);
  }
  v.utf8 = valid && v.utf8_chars > 0;
  if (v.past_ascii == 0) return v;
  // A tie goes to the DOS code page: the runtime reads such a table as OEM text.
  v.code_page = v.utf8 ? 65001 : v.fits_1252 > v.fits_850 ? 1252 : 850;
  return v;
}

void append_field_name(const TextDecoder& decoder, std::string_view name, std::string& out) {
  if (std::none_of(name.begin(), name.end(), past_ascii)) {
    out.append(name);
  } else {
    decoder.append(name, out);
  }
}

TextSample text_sample(Source& source, const Header& h, uint32_t whole_records,
                       memo::MemoFile* memos) {
  TextSample s;
  std::size_t bytes = 0;
  std::string memo;
  const auto take = [&](std::string_view v) {
    if (std::none_of(v.begin(), v.end(), past_ascii)) return;
    s.values.emplace_back(v);
    bytes += v.size();
  };
  const Selection first{Deleted::All, 1, kSampleRecords};
  for_each_record(source, h, whole_records, first, [&](uint32_t, std::span<const uint8_t> rec) {
    ++s.records;
    for (const Field& f : h.fields) {
      if (std::size_t{f.offset} + f.width > rec.size()) continue;
      if (f.type == 'C') {
        take(trim_text({reinterpret_cast<const char*>(rec.data()) + f.offset, f.width}));
      } else if (f.type == 'M' && memos != nullptr &&
                 memos->read_field(rec.subspan(f.offset, f.width), f.type, memo) ==
                     memo::Status::Text) {
        // Memo text only: a memo's bytes up to its cap, as the sample's own.
        take(std::string_view(memo).substr(0, kSampleBytes));
      }
    }
    return bytes < kSampleBytes;
  });
  return s;
}

std::optional<CpgFile> cpg_beside(const std::string& table_path) {
  static constexpr std::string_view kExtensions[] = {kCpgExtension};
  const std::vector<std::string> found = files_beside(table_path, kExtensions);
  if (found.empty()) return std::nullopt;
  const std::filesystem::path table(table_path);
  const std::filesystem::path path =
      (table.has_parent_path() ? table.parent_path() : std::filesystem::path(".")) / found[0];
  StdioSource file(path.string());
  char text[kCpgBytes];
  const int64_t got = file.read_at(0, text, sizeof text);
  if (got <= 0) return std::nullopt;
  std::string_view name(text, static_cast<std::size_t>(got));
  if (name.starts_with("\xEF\xBB\xBF")) name.remove_prefix(3);  // a UTF-8 byte-order mark
  name = name.substr(0, name.find_first_of("\r\n"));
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\0'; };
  while (!name.empty() && blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && blank(name.back())) name.remove_suffix(1);
  if (name.empty()) return std::nullopt;
  return CpgFile{found[0], std::string(name)};
}

std::string_view from_name(CodePageFrom from) noexcept {
  switch (from) {
    case CodePageFrom::Option:
      return "--encoding";
    case CodePageFrom::Cpg:
      return ".cpg";
    case CodePageFrom::Driver:
      return "language driver";
    case CodePageFrom::Sample:
      return "sample";
  }
  return {};
}

std::string chosen_by(const CodePageChoice& c) {
  switch (c.from) {
    case CodePageFrom::Cpg:
      return c.cpg_file;
    case CodePageFrom::Driver:
      return "the language driver";
    case CodePageFrom::Sample:
      return "a sample of " + std::to_string(c.sampled) + (c.sampled == 1 ? " record" : " records");
    default:
      return std::string(from_name(c.from));
  }
}

CodePageChoice choose_code_page(std::string_view option, const std::string& table_path,
                                const Header& h, Source& source, uint32_t whole_records) {
  CodePageChoice c;
  if (!option.empty()) {
    c.name = option;
    c.from = CodePageFrom::Option;
  } else if (auto cpg = table_path.empty() ? std::nullopt : cpg_beside(table_path)) {
    c.name = std::move(cpg->names);
    c.cpg_file = std::move(cpg->file);
    c.from = CodePageFrom::Cpg;
  } else if (language_driver(h.language_driver).code_page != 0) {
    c.name = table_code_page(h.language_driver, {});
    c.from = CodePageFrom::Driver;
  } else {
    // One decision for the whole table, memos too, so that no column reads
    // two ways.
    const memo::Beside memos =
        table_path.empty() ? memo::Beside{} : memo::open_beside(table_path, h.version);
    const TextSample s = text_sample(source, h, whole_records, memos.file.get());
    c.from = CodePageFrom::Sample;
    c.sampled = s.records;
    c.sample = judge_sample(s.values);
    const uint32_t cp = c.sample.code_page;
    c.name = cp == 65001 ? "UTF-8" : std::to_string(cp != 0 ? cp : kDefaultCodePage);
  }
  return c;
}

}  // namespace dbf
