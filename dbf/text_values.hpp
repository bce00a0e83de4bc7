// Fields made from text, as a table is made from CSV or JSON Lines: a
// field's type named as people write it ("C(40)", "N(10,2)", "packed"),
// the type a column's values call for, and a value's text parsed and
// written in its field (encode.hpp does the bytes).
//   field_spec("N(10,2)")  -> N, width 10, 2 decimals
//   Inference: "12", "-7" -> N(3,0); "1.5", "20" -> N(4,1); "2024-03-15" -> D
//   put_value(N(8,2), "-7.5") -> "   -7.50"
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dbf/encode.hpp"
#include "dbf/header.hpp"

namespace dbf {

// What a field holds beyond its type letter: a packed date (C 3) or a DBV
// pointer (C 6).
enum class Holds : uint8_t { Value, PackedDate, DbvPointer };

struct FieldSpec {
  char type = 'C';
  uint32_t width = 0;
  uint32_t decimals = 0;
  Holds holds = Holds::Value;
};

// "C(40)", "N(10,2)", "N(8)", "F(12,3)", "D", "L", "M", "I", "B", "Y",
// "T", "packed", "dbv", in any case; nullopt with `why` for anything else.
std::optional<FieldSpec> field_spec(std::string_view text, std::string& why);

// The widest whole number, the most decimals and the widest N inferred.
inline constexpr uint32_t kMaxWholeDigits = 18;
inline constexpr uint32_t kMaxDecimals = 10;
inline constexpr uint32_t kMaxNumberWidth = 20;
inline constexpr uint32_t kMaxCharWidth = 254;

// The type a column's values call for, from each value seen (UTF-8 text;
// empty is a blank and says nothing) and its length in the table's code
// page.
class Inference {
 public:
  void see(std::string_view text, std::size_t encoded_bytes);
  // Numbers to N, ISO dates to D, ISO date-times to T, true/false to L,
  // other text to C of the longest value, or M past 254 bytes; a column
  // of blanks to C(1).
  [[nodiscard]] FieldSpec type() const;

 private:
  bool numbers_ = true;
  bool dates_ = true;
  bool date_times_ = true;
  bool truths_ = true;
  bool seen_ = false;
  uint32_t whole_digits_ = 1;  // the most digits before the point
  uint32_t whole_width_ = 1;   // ... with the sign
  uint32_t decimals_ = 0;
  std::size_t longest_ = 1;
};

// A decimal number's text ("-7.50", "+3", ".5") as units and scale;
// nullopt when it is none, or has more than 18 digits.
struct Decimal {
  int64_t units = 0;
  uint8_t scale = 0;
  uint32_t whole_digits = 0;  // before the point, leading zeros left out
};
std::optional<Decimal> parse_decimal(std::string_view text) noexcept;
// "YYYY-MM-DD" of a calendar date.
std::optional<Date> parse_iso_date(std::string_view text) noexcept;
// "YYYY-MM-DDTHH:MM:SS[.fff]" (or a blank for T): the date and the
// milliseconds since its midnight.
std::optional<std::pair<Date, uint32_t>> parse_iso_date_time(std::string_view text) noexcept;
// "true"/"false", "T"/"F", "Y"/"N", in any case.
std::optional<bool> parse_truth(std::string_view text) noexcept;

// A value's UTF-8 text written in its field (not a memo: its block comes
// from the memo writer); empty text is a blank. Text is encoded by
// `encoder`; `lacked` counts the characters written as '?', which only
// `lossy` allows.
Misfit put_value(const FieldSpec& t, std::string_view text, const TextEncoder& encoder, bool lossy,
                 std::span<uint8_t> to, std::size_t& lacked);

}  // namespace dbf
