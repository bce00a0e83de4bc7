#include "db/rows.hpp"

#include <climits>
#include <cmath>
#include <cstdlib>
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

// The significant digits of a number text's mantissa, and how many of them
// stand before its point (its exponent counted).
struct Magnitude {
  int64_t significant = 0;
  int64_t whole = 0;
};
Magnitude magnitude_of(std::string_view t) {
  Magnitude m;
  bool seen = false;  // a digit other than a leading zero
  bool point = false;
  std::size_t zeros = 0;  // after the point, counted once a digit follows
  std::size_t i = 0;
  for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i) {
    if (t[i] == '.') {
      point = true;
    } else if (t[i] >= '0' && t[i] <= '9') {
      seen = seen || t[i] != '0';
      if (!seen) {
        if (point) --m.whole;  // 0.05: below the point
        continue;
      }
      if (point && t[i] == '0') {
        ++zeros;  // 1.50000: the zeros that end a fraction say nothing of the value
        continue;
      }
      m.significant += 1 + zeros;
      zeros = 0;
      if (!point) ++m.whole;
    }
  }
  if (i < t.size()) m.whole += std::strtoll(std::string(t.substr(i + 1)).c_str(), nullptr, 10);
  return m;
}

}  // namespace

std::optional<int64_t> whole_number(const dbf::Value& v) {
  if (v.kind != dbf::Kind::Number) return std::nullopt;
  if (v.exact) {
    int64_t p = 1;
    for (uint8_t i = 0; i < v.scale; ++i) p *= 10;
    if (v.units % p != 0) return std::nullopt;
    return v.units / p;
  }
  constexpr double kExact = 9007199254740992.0;  // 2^53
  if (!(std::fabs(v.real) < kExact) || std::trunc(v.real) != v.real) return std::nullopt;
  return static_cast<int64_t>(v.real);
}

bool double_keeps(const dbf::Value& v) {
  if (v.exact) {
    uint64_t mag =
        v.units < 0 ? 0 - static_cast<uint64_t>(v.units) : static_cast<uint64_t>(v.units);
    // "1.442000000000000": a fraction's ending zeros take no digit of a double's.
    for (uint8_t scale = v.scale; scale > 0 && mag % 10 == 0 && mag != 0; --scale) mag /= 10;
    return mag < 1000000000000000ULL;  // 15 digits
  }
  return magnitude_of(v.text).significant <= 15;
}

bool number_fits(const dbf::Value& v, SqlType t) {
  switch (t.base) {
    case Base::Integer: {
      const auto w = whole_number(v);
      return w && *w >= INT32_MIN && *w <= INT32_MAX;
    }
    case Base::Bigint:
      return whole_number(v).has_value();
    case Base::Double:
      return std::isfinite(v.real);
    case Base::Numeric:
      if (t.width == 0) return true;
      return magnitude_of(v.text).whole <= static_cast<int64_t>(t.width) - t.scale;
    default:
      return true;
  }
}

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

}  // namespace

bool RowWriter::fits(const dbf::Value& v, SqlType t, std::size_t column) {
  if (v.invalid) ++invalid_[column], changed_ += v.missing() ? 1 : 0;
  if (v.missing()) return false;
  if (kind_fits(v.kind, t.base) && (v.kind != dbf::Kind::Number || number_fits(v, t))) return true;
  ++invalid_[column], ++changed_;
  return false;
}

LoadResult load_rows(dbf::Source& source, const dbf::Header& header, uint32_t whole_records,
                     const dbf::Selection& selection, const std::vector<dbf::Column>& columns,
                     RowWriter& writer, const std::function<void(uint32_t)>& progress,
                     bool strict) {
  LoadResult result;
  std::vector<std::string> scratch(columns.size());
  std::vector<dbf::Value> values(columns.size());
  result.read_ok = dbf::for_each_record(
      source, header, whole_records, selection,
      [&](uint32_t recno, std::span<const uint8_t> record) {
        // Made in place, not copied: the copy's wide loads of what was
        // just stored a byte at a time stall, and cost more than the
        // decoding.
        for (std::size_t i = 0; i < columns.size(); ++i) {
          ::new (static_cast<void*>(&values[i]))
              dbf::Value(dbf::column_value(columns[i], recno, record, scratch[i]));
        }
        if (!writer.row(values)) return result.write_ok = false;
        if (strict && writer.changed() > 0) {
          result.refused = recno;
          return result.write_ok = false;
        }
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
