#include "db/rows.hpp"

#include <new>

namespace db {
namespace {

bool kind_fits(dbf::Kind k, Base b) {
  switch (b) {
    case Base::Text:
    case Base::Varchar:
      return true;
    case Base::Bytes:
      return k == dbf::Kind::Text || k == dbf::Kind::Hex;
    case Base::Date:
      return k == dbf::Kind::Date;
    case Base::Timestamp:
      return k == dbf::Kind::DateTime;
    case Base::Boolean:
      return k == dbf::Kind::Boolean;
    default:
      return k == dbf::Kind::Number;
  }
}

dbf::Value value_of(const dbf::Column& c, uint32_t recno, std::span<const uint8_t> bytes,
                    std::string& scratch) {
  if (c.field != nullptr) return dbf::decode(*c.field, bytes, scratch);
  if (c.recno) {
    scratch = std::to_string(recno);
    dbf::Value v{dbf::Kind::Number, scratch};
    v.units = recno, v.exact = true, v.real = recno;
    return v;
  }
  if (c.deleted) return dbf::truth(dbf::is_deleted(bytes));
  return c.compute(recno, bytes, scratch);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

}  // namespace

bool RowWriter::fits(const dbf::Value& v, SqlType t, std::size_t column) {
  if (v.invalid) ++invalid_[column];
  if (v.missing()) return false;
  if (kind_fits(v.kind, t.base)) return true;
  ++invalid_[column];
  return false;
}

LoadResult load_rows(dbf::Source& source, const dbf::Header& header, uint32_t whole_records,
                     const dbf::Selection& selection, const std::vector<dbf::Column>& columns,
                     RowWriter& writer, const std::function<void(uint32_t)>& progress) {
  LoadResult result;
  std::vector<std::string> scratch(columns.size());
  std::vector<dbf::Value> values(columns.size());
  result.read_ok = dbf::for_each_record(source, header, whole_records, selection,
                                        [&](uint32_t recno, std::span<const uint8_t> record) {
                                          // Made in place, not copied: the copy's wide loads of
                                          // what was just stored a byte at a time stall, and cost
                                          // more than the decoding.
                                          for (std::size_t i = 0; i < columns.size(); ++i) {
                                            ::new (static_cast<void*>(&values[i])) dbf::Value(
                                                value_of(columns[i], recno, record, scratch[i]));
                                          }
                                          if (!writer.row(values)) return result.write_ok = false;
                                          ++result.records;
                                          if (progress && (recno & 0xFFFF) == 0) progress(recno);
                                          return true;
                                        });
  return result;
}

void append_unhexed(std::string_view hex, std::string& out) {
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(hex_digit(hex[i]) * 16 + hex_digit(hex[i + 1])));
  }
}

}  // namespace db
