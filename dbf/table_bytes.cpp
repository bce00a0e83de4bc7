#include "dbf/table_bytes.hpp"

#include <algorithm>
#include <cstddef>

#include "dbf/packed_date.hpp"

namespace dbf {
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

std::string header_bytes(const std::vector<Field>& fields, uint32_t records,
                         uint8_t language_driver) {
  const std::size_t header = header_size_for(fields.size());
  std::size_t record_size = 1;
  for (const auto& f : fields) record_size += f.width;

  std::string out(header, '\0');
  out[header_at::kVersion] = static_cast<char>(kDbase3);
  out[header_at::kYear] = static_cast<char>(124);
  out[header_at::kMonth] = 3;
  out[header_at::kDay] = 15;
  put32(out, header_at::kRecords, records);
  put16(out, header_at::kHeaderSize, static_cast<uint32_t>(header));
  put16(out, header_at::kRecordSize, static_cast<uint32_t>(record_size));
  out[header_at::kLanguageDriver] = static_cast<char>(language_driver);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::size_t at = kFixedHeaderSize + i * kDescriptorSize;
    const auto& f = fields[i];
    std::copy_n(f.name.data(), std::min(f.name.size(), kMaxNameLength),
                out.begin() + static_cast<std::ptrdiff_t>(at + descriptor_at::kName));
    out[at + descriptor_at::kType] = f.type;
    out[at + descriptor_at::kWidth] = static_cast<char>(f.width);
    out[at + descriptor_at::kDecimals] = static_cast<char>(f.decimals);
  }
  out[header - 1] = static_cast<char>(kTerminator);
  return out;
}

std::string table_bytes(const std::vector<Field>& fields, const std::vector<RecordSpec>& records,
                        uint8_t language_driver) {
  std::string out = header_bytes(fields, static_cast<uint32_t>(records.size()), language_driver);
  for (const auto& r : records) {
    out += static_cast<char>(r.deleted ? kDeletedFlag : kLiveFlag);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      std::string v = i < r.values.size() ? r.values[i] : std::string();
      v.resize(fields[i].width, ' ');
      out += v;
    }
  }
  out += static_cast<char>(kEndOfFile);
  return out;
}

std::string dbv_bytes(const std::vector<std::string>& memos, std::vector<int32_t>& offsets) {
  std::string out(16, '\0');
  offsets.clear();
  for (const auto& m : memos) {
    offsets.push_back(static_cast<int32_t>(out.size()));
    std::string head(dbv::kHeadBytes, '\0');
    put32(head, 0, static_cast<uint32_t>(m.size()));
    out += head + m;
  }
  return out;
}

std::string packed_date(uint32_t year, uint32_t month, uint32_t day) {
  const uint32_t v = encode_packed({year, month, day});
  return {static_cast<char>(v >> 16), static_cast<char>((v >> 8) & 0xFF),
          static_cast<char>(v & 0xFF)};
}

}  // namespace dbf
