// Just enough of a dBASE III writer for the demo's sample table and DBV
// memo file (the runtime only reads tables).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace udf::host {

struct FieldSpec {
  std::string name;  // up to 10 characters
  char type = 'C';
  uint8_t width = 0;
  uint8_t decimals = 0;
};

struct RecordSpec {
  bool deleted = false;
  std::vector<std::string> values;  // raw bytes per field, padded with blanks
};

// A table's header that counts `records`: the 32 fixed bytes, the field
// descriptors and 0x0D; the records and the end-of-file byte follow it.
std::string dbf_header(const std::vector<FieldSpec>& fields, uint32_t records,
                       uint8_t language_driver);

// The table's bytes: its header, the records and the end-of-file byte 0x1A.
std::string dbf_bytes(const std::vector<FieldSpec>& fields, const std::vector<RecordSpec>& records,
                      uint8_t language_driver);

// The six stored bytes of a DBV memo pointer to `offset`: seven bits of
// each of the four offset bytes (and a zero fifth) in bytes 1 to 5, their
// top bits in byte 6.
std::string dbv_pointer(int32_t offset);

// A DBV file of memo blocks (length, two unused bytes, text); `offsets`
// receives each block's offset.
std::string dbv_bytes(const std::vector<std::string>& memos, std::vector<int32_t>& offsets);

// A packed three-byte date as the application stores it: year bits 11..6
// in bits 22..17, the flag bit 16 set, year bits 5..0 in 15..10, month bits
// 3..2 in 9..8 and 1..0 in 6..5, the day in 4..0; bits 23 and 7 set.
std::string packed_date(uint32_t year, uint32_t month, uint32_t day);

}  // namespace udf::host
