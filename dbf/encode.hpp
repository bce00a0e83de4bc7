// Each field type's value written as bytes: the inverse of decode
// (values.hpp), one small pure function a type, each filling exactly the
// field's width or saying why the value does not fit.
//   put_text("Ada", 6)              -> "Ada   "
//   put_number(-750, 2, N(8,2))     -> "   -7.50"
//   put_date({2024,3,15})           -> "20240315"
//   put_packed_date({2024,3,15})    -> BF A0 EF
//   put_memo_block(7, 10)           -> "         7"; (7, 4) -> 07 00 00 00
// Text arrives in the table's code page already: TextEncoder makes it so.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "dbf/codepage.hpp"
#include "dbf/header.hpp"
#include "dbf/packed_date.hpp"

namespace dbf {

// Why a value is not written.
enum class Misfit : uint8_t {
  None,
  TooWide,        // more bytes or digits than the field holds
  NotADate,       // no calendar date, or one the format cannot hold
  NotInCodePage,  // a character the code page lacks
  NotText,        // control bytes where text was to be converted
  NotANumber,     // text that is no number
  NotATruth,      // text that is neither true nor false
};
std::string_view misfit_text(Misfit m) noexcept;

// Blanks: what every type writes for no value (VFP's binary types zeros).
void put_blank(const Field& f, std::span<uint8_t> to) noexcept;

// C: the bytes, blank-padded.
Misfit put_text(std::string_view bytes, std::span<uint8_t> to) noexcept;
// N, F: units / 10^scale with the field's decimals, right-aligned; more
// decimals than the field has are refused, never rounded.
Misfit put_number(int64_t units, uint8_t scale, const Field& f, std::span<uint8_t> to) noexcept;
// D: YYYYMMDD of a calendar date.
Misfit put_date(const Date& d, std::span<uint8_t> to) noexcept;
// L: T or F.
void put_logical(bool truth, std::span<uint8_t> to) noexcept;
// I: 32 bits, little-endian.
void put_integer(int32_t v, std::span<uint8_t> to) noexcept;
// B: a double, little-endian.
void put_double(double v, std::span<uint8_t> to) noexcept;
// Y: units of 1/10000, 64 bits little-endian.
void put_currency(int64_t units, std::span<uint8_t> to) noexcept;
// T: the Julian day and the milliseconds since midnight, 32 bits each.
Misfit put_date_time(const Date& d, uint32_t ms, std::span<uint8_t> to) noexcept;
// A memo field's block: ten ASCII digits (0: blank), or in a four-byte
// field the number itself (0: none).
Misfit put_memo_block(uint32_t block, std::span<uint8_t> to) noexcept;

// The packed three-byte date of a calendar date in years 1 to 4095 (the
// format's twelve bits of year); encode_packed's bytes, which
// decode_packed reads back as the same date.
Misfit put_packed_date(const Date& d, std::span<uint8_t> to) noexcept;

// The language-driver byte that names a code page (its first in
// kLanguageDrivers); 0 when none does, as for UTF-8.
uint8_t driver_for(uint32_t code_page) noexcept;
// What a .cpg file beside a table says for the code page: "1252",
// "UTF-8".
std::string cpg_text(uint32_t code_page);

// UTF-8 into a code page of one byte a character (any the system's
// converter reads byte by byte), or UTF-8 itself.
class TextEncoder {
 public:
  // nullopt when the code page is unknown, or has characters of more than
  // one byte.
  static std::optional<TextEncoder> open(std::string_view name);
  // Appends `utf8` in the code page: the count of characters it lacks,
  // each written as `?` (or invalid UTF-8 bytes, each as one `?`).
  std::size_t append(std::string_view utf8, std::string& out) const;
  [[nodiscard]] uint32_t code_page() const { return code_page_; }
  // Each byte of a one-byte code page read by `from` as the byte this code
  // page writes for it, or -1 where it lacks the character: text from one
  // such page to another a byte at a time. False when either page has
  // characters of more than one byte.
  bool translation(const TextDecoder& from, std::array<int16_t, 256>& out) const;

 private:
  TextEncoder() = default;
  uint32_t code_page_ = 0;
  bool utf8_ = false;
  std::unordered_map<char32_t, uint8_t> bytes_;  // past ASCII
};

}  // namespace dbf
