// Text of a table in its code page, as UTF-8. The language-driver byte
// names the code page; the conversion itself is the system's (iconv, or
// MultiByteToWideChar), asked once per byte value for the code pages of
// one byte a character and once per text for the others.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dbf/os.hpp"

namespace dbf {

// The code page a language-driver byte stands for, with the driver's name;
// code_page 0 when the byte names none.
struct Driver {
  uint16_t code_page = 0;
  std::string_view name;
};
Driver language_driver(uint8_t byte) noexcept;

// A code page's number from the names people write ("1252", "cp850",
// "windows-1251", "ibm437", "mac_roman", "iso-8859-2", "latin1", "utf-8");
// 0 for a name that is none of these.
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

  // Appends bytes as UTF-8; a byte the code page lacks becomes U+FFFD.
  void append(std::string_view bytes, std::string& out) const;
  static constexpr std::size_t kMaxGrowth = 4;  // UTF-8 bytes a byte at most
  [[nodiscard]] bool is_raw() const { return raw_; }
  // Whether each byte has its UTF-8 text alone, and bytes below 0x80 stand
  // for themselves: then mapped() gives each byte's text.
  [[nodiscard]] bool byte_by_byte() const { return by_byte_ && ascii_same_; }
  // Byte b's UTF-8 text: its first four bytes (padding after it), its length.
  [[nodiscard]] const char* mapped(uint8_t b) const { return map_[b].data(); }
  [[nodiscard]] std::size_t mapped_length(uint8_t b) const { return map_len_[b]; }

 private:
  TextDecoder() = default;
  bool raw_ = false;
  bool by_byte_ = false;     // map_ holds every byte's UTF-8 text
  bool ascii_same_ = false;  // and bytes below 0x80 stand for themselves
  std::array<std::array<char, 4>, 256> map_{};
  std::array<uint8_t, 256> map_len_{};
  os::ConverterPtr converter_;
};

// The code page a table's text is read in: `name` when given, else the
// one its language-driver byte names, else 437 (the runtime reads a table
// that names none as OEM text).
std::string table_code_page(uint8_t driver, std::string_view name);

}  // namespace dbf
