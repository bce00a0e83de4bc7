#include "host/dbf_writer.hpp"

#include <algorithm>
#include <cstddef>

namespace udf::host {
namespace {

void put16(std::string& s, std::size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& s, std::size_t at, uint32_t v) {
  put16(s, at, v & 0xFFFF);
  put16(s, at + 2, v >> 16);
}

}  // namespace

std::string dbf_header(const std::vector<FieldSpec>& fields, uint32_t records,
                       uint8_t language_driver) {
  constexpr std::size_t kFixed = 32;
  constexpr std::size_t kDescriptor = 32;
  const std::size_t header = kFixed + kDescriptor * fields.size() + 1;
  std::size_t record_size = 1;
  for (const auto& f : fields) record_size += f.width;

  std::string out(header, '\0');
  out[0] = 0x03;                    // dBASE III without a memo file of its own
  out[1] = static_cast<char>(124);  // last update: 2024-03-15
  out[2] = 3;
  out[3] = 15;
  put32(out, 4, records);
  put16(out, 8, static_cast<uint32_t>(header));
  put16(out, 10, static_cast<uint32_t>(record_size));
  out[29] = static_cast<char>(language_driver);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::size_t at = kFixed + i * kDescriptor;
    const auto& f = fields[i];
    std::copy_n(f.name.data(), std::min<std::size_t>(f.name.size(), 10),
                out.begin() + static_cast<std::ptrdiff_t>(at));
    out[at + 11] = f.type;
    out[at + 16] = static_cast<char>(f.width);
    out[at + 17] = static_cast<char>(f.decimals);
  }
  out[header - 1] = 0x0D;
  return out;
}

std::string dbf_bytes(const std::vector<FieldSpec>& fields, const std::vector<RecordSpec>& records,
                      uint8_t language_driver) {
  std::string out = dbf_header(fields, static_cast<uint32_t>(records.size()), language_driver);
  for (const auto& r : records) {
    out += r.deleted ? '*' : ' ';
    for (std::size_t i = 0; i < fields.size(); ++i) {
      std::string v = i < r.values.size() ? r.values[i] : std::string();
      v.resize(fields[i].width, ' ');
      out += v;
    }
  }
  out += '\x1A';
  return out;
}

std::string dbv_pointer(int32_t offset) {
  const auto u = static_cast<uint32_t>(offset);
  std::string p(6, '\0');
  uint8_t top = 0;
  for (int k = 0; k < 4; ++k) {
    const auto b = static_cast<uint8_t>((u >> (8 * k)) & 0xFF);
    p[static_cast<std::size_t>(k)] = static_cast<char>(b & 0x7F);
    top = static_cast<uint8_t>(top | ((b >> 7) << k));
  }
  p[5] = static_cast<char>(top);
  return p;
}

std::string dbv_bytes(const std::vector<std::string>& memos, std::vector<int32_t>& offsets) {
  // A few bytes before the first block, so no pointer is zero.
  std::string out(16, '\0');
  offsets.clear();
  for (const auto& m : memos) {
    offsets.push_back(static_cast<int32_t>(out.size()));
    std::string block(6, '\0');
    put32(block, 0, static_cast<uint32_t>(m.size()));
    out += block + m;
  }
  return out;
}

std::string packed_date(uint32_t year, uint32_t month, uint32_t day) {
  const uint32_t v = 0x800080U | ((year >> 6) & 0x3FU) << 17 | 1U << 16 | (year & 0x3FU) << 10 |
                     ((month >> 2) & 3U) << 8 | (month & 3U) << 5 | (day & 0x1FU);
  return {static_cast<char>(v >> 16), static_cast<char>((v >> 8) & 0xFF),
          static_cast<char>(v & 0xFF)};
}

}  // namespace udf::host
