// Three packed bytes and the texts both decoders make of them: the bit-string
// path (_Bytes2Date of the bits) and the byte path (UnPackDate).
#pragma once

#include <string_view>

namespace udf::test {

struct ByteExample {
  std::string_view bytes;
  const char* from_bits;
  const char* from_bytes;
};

inline constexpr ByteExample kByteExamples[] = {
    {"\xBF\xA0\xEF", "20240315", "20240315"},
    {"\xBE\xC0\xA1", "20000101", "20160101"},  // flag 0: the decoders part ways
    {"\x80\x80\x80", "00000000", "0000/00/00"},
    {"   ", "10320100", "10240100"},
    {std::string_view("\x00\x12\x34", 3), "00520000", "00040920"},  // 16-character bits
    {std::string_view("\x00\x00\x45", 3), "00000000", "00000205"},  // 8-character bits
    {std::string_view("\x01\x00\x00", 3), "00000000", "00000000"},
    {std::string_view("\x01\x03\x27", 3), "00001307", "00001307"},  // month 13 kept
    {"\xFF\xFF\xFF", "40951531", "20471531"},
};

}  // namespace udf::test
