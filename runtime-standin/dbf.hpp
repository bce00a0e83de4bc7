// The DBF table layout: the header checks and the field values of a record.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "udf/runtime.h"

namespace udfrt {

inline constexpr std::size_t kDbfHeaderSize = 32;      // fixed part of the header
inline constexpr std::size_t kDbfDescriptorSize = 32;  // one per field
inline constexpr uint8_t kDbfTerminator = 0x0D;        // ends the descriptors
inline constexpr char kDbfDeletedFlag = '*';

struct DbfField {
  std::string name;
  char type = 'C';
  uint32_t width = 0;
  uint32_t decimals = 0;
  uint32_t offset = 0;  // in the record, after the deletion flag
};

struct DbfHeader {
  uint8_t version = 0;
  uint32_t records = 0;
  uint32_t header_size = 0;  // offset of record 1
  uint32_t record_size = 0;
  uint8_t language_driver = 0;
  std::vector<DbfField> fields;
};

// Reads the fixed 32 bytes and checks them against the file size. Gives the
// reason the file is no table, or the empty text.
std::string read_fixed_header(std::span<const uint8_t> fixed, uint64_t file_size, DbfHeader& out);
// Reads the field descriptors from the whole header (header_size bytes) and
// checks them against the fixed part.
std::string read_descriptors(std::span<const uint8_t> header, DbfHeader& out);

// Whether the language-driver byte names a Windows code page.
bool is_ansi_driver(uint8_t driver) noexcept;

// The value of a field in a record's bytes (deletion flag first).
RtUsual field_value(const DbfField& field, std::span<const char> record);

}  // namespace udfrt
