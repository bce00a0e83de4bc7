// Text of a table in its code page, as UTF-8. The code page comes from
// --encoding, a .cpg file beside the table, the language-driver byte, or
// else a sample of the text; the conversion itself is the system's (iconv,
// or MultiByteToWideChar), asked once per byte value for the code pages of
// one byte a character and once per text for the others. UTF-8 is only
// checked, and what any converter gives is valid UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/header.hpp"
#include "dbf/os.hpp"
#include "dbf/reader.hpp"

namespace dbf {

// The code page a language-driver byte stands for, with the driver's name;
// code_page 0 when the byte names none.
struct Driver {
  uint16_t code_page = 0;
  std::string_view name;
};
Driver language_driver(uint8_t byte) noexcept;

// A code page's number from the names people write ("1252", "cp850",
// "windows-1251", "ibm437", "mac_roman", "iso-8859-2", "88591", "latin1",
// "utf-8", "iso-2022-jp"); 0 for a name that is none of these.
uint32_t code_page_number(std::string_view name) noexcept;

class TextDecoder {
 public:
  // The decoder for a code page by number or name; nullopt when the
  // system's converter does not know it.
  static std::optional<TextDecoder> open(std::string_view name);
  // Keeps the bytes as they are.
  static TextDecoder raw();

  TextDecoder(TextDecoder&&) noexcept = default;
  TextDecoder& operator=(TextDecoder&&) noexcept = default;
  TextDecoder(const TextDecoder&) = delete;
  TextDecoder& operator=(const TextDecoder&) = delete;
  ~TextDecoder();

  // Appends bytes as UTF-8; a byte the code page lacks becomes U+FFFD, and
  // bytes that give no text at all (a shift sequence alone) give U+FFFD.
  // Each call starts from the code page's initial state. Returns how many
  // U+FFFD stand for bytes that did not decode.
  std::size_t append(std::string_view bytes, std::string& out) const;
  static constexpr std::size_t kMaxGrowth = 4;  // UTF-8 bytes a byte at most
  [[nodiscard]] bool is_raw() const { return raw_; }
  // Whether each byte has its UTF-8 text alone, and bytes below 0x80 stand
  // for themselves: then mapped() gives each byte's text.
  [[nodiscard]] bool byte_by_byte() const { return by_byte_ && ascii_same_; }
  // Byte b's UTF-8 text: its first four bytes (padding after it), its length.
  [[nodiscard]] const char* mapped(uint8_t b) const { return map_[b].data(); }
  [[nodiscard]] std::size_t mapped_length(uint8_t b) const { return map_len_[b]; }
  // Whether byte b alone is none of the code page's characters (mapped to U+FFFD).
  [[nodiscard]] bool lacks(uint8_t b) const { return lacks_[b]; }

 private:
  TextDecoder() = default;
  static std::optional<TextDecoder> built_in(uint32_t number);
  void finish_map();
  std::size_t converted(std::string_view bytes, std::string& out) const;
  bool raw_ = false;
  bool utf8_ = false;        // UTF-8 already: checked, not converted
  bool by_byte_ = false;     // map_ holds every byte's UTF-8 text
  bool ascii_same_ = false;  // and bytes below 0x80 stand for themselves
  std::array<std::array<char, 4>, 256> map_{};
  std::array<uint8_t, 256> map_len_{};
  std::array<bool, 256> lacks_{};
  os::ConverterPtr converter_;
};

// The code page a table's text is read in from its bytes alone: `name`
// when given, else the one its language-driver byte names, else 437 (the
// runtime reads a table that names none as OEM text).
std::string table_code_page(uint8_t driver, std::string_view name);

// A field's name as every view and column shows it: ASCII as it is (a
// descriptor holds single bytes, whatever the text's code page: read as
// UTF-16, "NAME" would be two CJK characters), other names through the
// table's code page.
void append_field_name(const TextDecoder& decoder, std::string_view name, std::string& out);

// ---- a table that names no code page ----

// What a sample of a table's text values says of their code page. Valid
// UTF-8 with some text past ASCII is UTF-8; else the DOS code page 850
// (which has 437's letters) or the Windows one, 1252, whichever reads more
// of the bytes past ASCII as letters that fit the word they stand in.
struct SampleVerdict {
  uint32_t code_page = 0;  // 65001, 850 or 1252; 0 when nothing is past ASCII
  uint32_t values = 0;     // values looked at
  uint64_t bytes = 0;      // their bytes
  uint64_t past_ascii = 0;
  bool utf8 = false;        // valid UTF-8 throughout, with text past ASCII
  uint64_t utf8_chars = 0;  // characters of two bytes or more
  uint64_t fits_850 = 0;    // bytes past ASCII read as fitting letters
  uint64_t fits_1252 = 0;
};
SampleVerdict judge_sample(std::span<const std::string> values) noexcept;

// The text of the table's first records for judge_sample: the values of C
// fields, and the texts of M fields in `memos` when given, that hold a byte
// past ASCII, bounded in records and bytes.
struct TextSample {
  std::vector<std::string> values;
  uint32_t records = 0;  // records read
};
namespace memo {
class MemoFile;
}
TextSample text_sample(Source& source, const Header& h, uint32_t whole_records,
                       memo::MemoFile* memos = nullptr);

// The .cpg file beside a table (any case of the extension): its name and
// the code page it names (its first line, blanks trimmed); nullopt when
// there is none or it names nothing.
struct CpgFile {
  std::string file;
  std::string names;
};
std::optional<CpgFile> cpg_beside(const std::string& table_path);

// Where the code page of a table's text came from, first that applies.
enum class CodePageFrom : uint8_t { Option, Cpg, Driver, Sample };
std::string_view from_name(CodePageFrom from) noexcept;  // "--encoding", ".cpg", ...

struct CodePageChoice {
  std::string name;  // what TextDecoder::open takes
  CodePageFrom from = CodePageFrom::Driver;
  std::string cpg_file;  // with Cpg
  uint32_t sampled = 0;  // with Sample: the records read
  SampleVerdict sample;  // and what they said
};

// What chose it, in words: "--encoding", the .cpg file's name, "the
// language driver" or "a sample of N records".
std::string chosen_by(const CodePageChoice& c);

// `option` (--encoding) when not empty, else the .cpg beside `table_path`
// (none looked for when it is empty), else the language driver's code
// page, else what a sample of the records says (437 when it says nothing).
CodePageChoice choose_code_page(std::string_view option, const std::string& table_path,
                                const Header& h, Source& source, uint32_t whole_records);

}  // namespace dbf
