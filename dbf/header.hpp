// A DBF table's header as a maintainer reads it: the dialect, the date of
// the last update, the code page, the fields; and what the file size says
// about the records. Pure functions of the bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/layout.hpp"

namespace dbf {

struct Field {
  std::string name;
  char type = 'C';
  uint32_t width = 0;
  uint32_t decimals = 0;
  uint32_t offset = 0;  // in the record; byte 0 is the deletion flag
  bool level7 = false;  // I, +, O and @ stored big-endian, sign bit flipped
  uint8_t flags = 0;    // Visual FoxPro's field_flags; 0 in other dialects
  // Its bits in the record's null flags, as bit numbers in the record (byte
  // n / 8, bit n % 8); -1 for none.
  int32_t null_bit = -1;
  int32_t length_bit = -1;  // V and Q: set when the last byte holds the length
  [[nodiscard]] bool is_null_flags() const noexcept {
    return type == kNullFlagsType && (flags & field_flags::kSystem) != 0;
  }
  // Whether the null flags say more of the value than its bytes do.
  [[nodiscard]] bool flagged() const noexcept { return null_bit >= 0 || length_bit >= 0; }
};

struct Header {
  uint8_t version = 0;
  uint8_t year = 0;  // as stored: years since 1900
  uint8_t month = 0;
  uint8_t day = 0;
  uint32_t records = 0;  // as the header counts them
  uint32_t header_size = 0;
  uint32_t record_size = 0;
  uint8_t language_driver = 0;
  bool level7 = false;  // 48-byte descriptors after a 68-byte prefix
  std::vector<Field> fields;
  uint32_t skew = 0;  // bytes between the header and record 1 (mend_header)
  [[nodiscard]] uint64_t records_start() const { return uint64_t{header_size} + skew; }
};

// Why a file is no table, in the order the checks meet them.
enum class HeaderFault : uint8_t {
  None,
  ShortFile,           // shorter than the fixed header
  HeaderSizeTooSmall,  // no room for a terminator after the fixed header
  ShortHeader,         // the file, or the bytes given, end before header_size
  NoTerminator,        // no 0x0D where a descriptor would start
  RecordSizeMismatch,  // record_size is not 1 plus the fields' widths
};
// The reason as text: "the file is shorter than a table header", ...
std::string_view fault_text(HeaderFault fault) noexcept;

// The two steps of reading a header, for readers that fetch the fixed part
// first: the fixed part (its first 32 bytes, or more) checked against the
// file size; then the descriptors, from the whole header (header_size bytes
// or more; fewer is ShortHeader). Field names keep what precedes their
// first NUL, trailing blanks removed.
HeaderFault parse_fixed_header(std::span<const uint8_t> bytes, uint64_t file_size, Header& out);
HeaderFault parse_descriptors(std::span<const uint8_t> bytes, Header& out);

// Both steps on the first header_size bytes of the file (or all there is):
// the reason the file is no table, or the empty text. A table may have no
// fields; its file may end before its last record.
std::string parse_header(std::span<const uint8_t> bytes, uint64_t file_size, Header& out);

// What struct says of a field beside its type: "null flags" for Visual
// FoxPro's hidden field of them, "nullable" for a field they may make null,
// else nothing.
std::string_view field_note(const Field& f) noexcept;

// The type byte as text, the same in every view: itself when printable
// ASCII, else \xNN (a NUL or a byte past ASCII is no letter of any type).
std::string type_text(char type);

// "dBASE III", "Visual FoxPro", ...; "unknown" for a byte no dialect uses.
std::string_view dialect_name(uint8_t version) noexcept;
// The same, knowing the descriptors' layout: a level-7 table by its name.
std::string_view dialect_name(const Header& h) noexcept;

// The date of the last update as YYYY-MM-DD. Years below 80 count from
// 2000, as the writers of the two-digit era meant them.
std::string last_update(const Header& h);

// What the file size says: the size the header implies, and how many whole
// records the file holds (never more than the header counts).
struct Extent {
  uint64_t implied_size = 0;  // header + records, without an end-of-file byte
  uint32_t whole_records = 0;
  [[nodiscard]] bool truncated(const Header& h) const { return whole_records < h.records; }
};
Extent extent(const Header& h, uint64_t file_size) noexcept;

// What the bytes around the records say against the header, and how they
// are read anyway. `first` holds the file from records_start() on (a few
// records' worth, or all there is); `last_byte` is the file's last, or -1.
struct Mended {
  bool line_feed = false;  // a line feed inserted after the header: skewed by one
  bool counted = false;    // the header counted no records: h.records is the file's
  uint32_t whole = 0;      // ... that many
};
// A line feed after the header is taken for an inserted one when the
// deletion flags of the first records are sound only a byte later. A count
// of 0 is taken from the file when whole records (and at most an
// end-of-file byte) fill it exactly.
Mended mend_header(Header& h, std::span<const uint8_t> first, uint64_t file_size, int last_byte);
inline constexpr std::size_t kFlagsChecked = 8;  // records whose flags mend_header looks at

}  // namespace dbf
