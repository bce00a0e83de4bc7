// The fixed export of the three packed dates of each record of one table:
//   record bytes BF A0 EF  80 80 80  20 20 20  (after the deletion flag)
//   -> "20240315","00000000","10320100"\r\n   (34 bytes)
// The file is read as bytes, from offset 546, in records of 108 bytes; a
// read past the end of the file leaves the three-byte buffer as the last
// read left it, so later columns repeat the last bytes that were there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "udf/udf.h"

namespace udf::text {

// The export's files and shape, as udf/udf.h states them for hosts.
inline constexpr const char* kDeceasedInput = UDF_DECEASED_INPUT;
inline constexpr const char* kDeceasedOutput = UDF_DECEASED_OUTPUT;
inline constexpr uint32_t kDeceasedRecords = UDF_DECEASED_RECORDS;

inline constexpr int64_t kFirstDateOffset = 546;
inline constexpr std::size_t kRecordBytes = 108;
inline constexpr std::size_t kDateBytes = 3;
inline constexpr std::size_t kLineBytes = UDF_DECEASED_LINE_BYTES;

// Records read and written at a time, whatever the size of the table: 3.5 MiB
// of input and 1.1 MiB of output. Fewer, larger reads and writes beat blocks
// that stay in the processor's cache, as system calls cost much on virtual
// machines.
inline constexpr std::size_t kBlockRecords = 32768;

// The three-byte read buffer, carried from record to record.
using DateBuffer = std::array<unsigned char, kDateBytes>;

// Writes the lines of `records` records whose bytes start at `data`, of
// which only the first `available` bytes exist (the rest lies past the end
// of the file). Returns the end of what it wrote: records * kLineBytes.
char* render_lines(const unsigned char* data, std::size_t available, std::size_t records,
                   DateBuffer& buffer, char* out) noexcept;

// What an export did, for a host that reports it.
struct ExportOutcome {
  bool input_opened = false;
  bool output_created = false;
  uint32_t lines = 0;  // lines written whole
  int32_t error = 0;   // FError() after the failure that ended it, else 0
};

// The export of `records` records from `input` to `output` (runtime paths).
// Nothing is created or replaced when the input does not open.
ExportOutcome export_dates(const char* input, const char* output, uint32_t records) noexcept;

}  // namespace udf::text
