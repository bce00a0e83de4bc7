// A DBF table's header as a maintainer reads it: the dialect, the date of
// the last update, the code page, the fields; and what the file size says
// about the records. Pure functions of the bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dbf {

inline constexpr std::size_t kFixedHeaderSize = 32;
inline constexpr std::size_t kDescriptorSize = 32;
inline constexpr uint8_t kTerminator = 0x0D;
inline constexpr uint8_t kDeletedFlag = '*';

struct Field {
  std::string name;
  char type = 'C';
  uint32_t width = 0;
  uint32_t decimals = 0;
  uint32_t offset = 0;  // in the record; byte 0 is the deletion flag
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
  std::vector<Field> fields;
};

// Reads and checks the header (the first header_size bytes of the file, or
// all there is). Gives the reason the file is no table, or the empty text.
// A table may have no fields; its file may end before its last record.
std::string parse_header(std::span<const uint8_t> bytes, uint64_t file_size, Header& out);

// "dBASE III", "Visual FoxPro", ...; "unknown" for a byte no dialect uses.
std::string_view dialect_name(uint8_t version) noexcept;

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

}  // namespace dbf
