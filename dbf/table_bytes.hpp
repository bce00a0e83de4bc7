// Tables and DBV memo files as bytes, for the demo's sample, the benchmarks
// and the tests (the runtime only reads tables): a dBASE III header with its
// descriptors, records, DBV blocks, packed dates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbf/dbv.hpp"
#include "dbf/header.hpp"

namespace dbf {

struct RecordSpec {
  bool deleted = false;
  std::vector<std::string> values;  // raw bytes per field, padded with blanks
};

// A table's header that counts `records`: the fixed part, one descriptor a
// field (names up to 10 bytes, widths up to 255; offsets are computed), the
// terminator; the records and the end-of-file byte follow it. The last
// update is 2024-03-15.
std::string header_bytes(const std::vector<Field>& fields, uint32_t records,
                         uint8_t language_driver);

// The table's bytes: its header, the records and the end-of-file byte.
std::string table_bytes(const std::vector<Field>& fields, const std::vector<RecordSpec>& records,
                        uint8_t language_driver);

// A DBV file of memo blocks (length, two unused bytes, text) after a few
// bytes, so that no pointer is zero; `offsets` receives each block's offset
// (dbv::pointer_bytes makes the pointers to store).
std::string dbv_bytes(const std::vector<std::string>& memos, std::vector<int32_t>& offsets);

// The three stored bytes of a packed date (encode_packed).
std::string packed_date(uint32_t year, uint32_t month, uint32_t day);

}  // namespace dbf
