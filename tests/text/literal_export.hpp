// The date export as first written, kept as the reference that the fast one
// must match byte for byte: per record three 3-byte reads, a 99-byte seek
// and one write, each a system call, and every date through the bit-string
// exports. Like the fast one it creates nothing when the input is missing.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#ifndef O_BINARY
#define O_BINARY 0  // Windows alone has a text mode to turn off
#endif

#include <cstdint>
#include <string>

#include "dbf/packed_date.hpp"
#include "runtime/rt.hpp"
#include "udf/udf.h"

namespace reference {

inline std::string bit_string_date(uint32_t packed) {
  const RtUsual number = rt_long(static_cast<int32_t>(packed));
  const udf::rt::Value bits(UDF_GetHexaAndBits(&number, 0));
  const udf::rt::Value date(_Bytes2Date(1, bits.ptr()));
  return std::string(udf::rt::as_string(date.ptr()));
}

// OS paths; false when the input does not open.
inline bool literal_export(const char* input, const char* output, uint32_t records) {
  const int in = ::open(input, O_RDONLY | O_BINARY);
  if (in < 0) return false;
  ::lseek(in, 546, SEEK_SET);
  const int out = ::open(output, O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0644);
  unsigned char buffer[3] = {};
  for (uint32_t k = 0; k < records; ++k) {
    std::string line;
    for (int column = 0; column < 3; ++column) {
      [[maybe_unused]] const ssize_t got = ::read(in, buffer, 3);
      const uint32_t packed = dbf::packed_number(buffer);
      line += '"';
      line += bit_string_date(packed);
      line += column < 2 ? "\"," : "\"\r\n";
    }
    ::lseek(in, 99, SEEK_CUR);
    [[maybe_unused]] const ssize_t put = ::write(out, line.data(), line.size());
  }
  ::close(out);
  ::close(in);
  return true;
}

}  // namespace reference
