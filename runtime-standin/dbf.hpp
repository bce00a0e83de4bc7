// Tables as the runtime reads them: the header through the DBF library,
// with the runtime's own messages and checks, and a record's field values.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "dbf/header.hpp"
#include "udf/runtime.h"

namespace udfrt {

// Reads the fixed 32 bytes and checks them against the file size. Gives the
// reason the file is no table, or the empty text.
std::string read_fixed_header(std::span<const uint8_t> fixed, uint64_t file_size, dbf::Header& out);
// Reads the field descriptors from the whole header (header_size bytes) and
// checks them against the fixed part. Field names lose blanks at both ends.
std::string read_descriptors(std::span<const uint8_t> header, dbf::Header& out);

// The value of a field in a record's bytes (deletion flag first).
RtUsual field_value(const dbf::Field& field, std::span<const char> record);

}  // namespace udfrt
