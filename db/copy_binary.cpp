#include "db/copy_binary.hpp"

#include <algorithm>
#include <bit>
#include <vector>

#include "db/copy_text.hpp"

namespace db {
namespace {

constexpr std::size_t kFlushBytes = std::size_t{1} << 18;
constexpr std::string_view kSignature{"PGCOPY\n\377\r\n\0", 11};
constexpr int64_t kMicrosPerDay = 86400LL * 1000000;
constexpr int16_t kNumericNegative = 0x4000;

template <class T>
void put(std::string& out, T v) {
  const auto u = std::bit_cast<std::make_unsigned_t<T>>(v);
  for (int shift = 8 * static_cast<int>(sizeof(T)) - 8; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((u >> shift) & 0xFF));
  }
}

// Room for a value's length, filled in once the value is written.
std::size_t open_value(std::string& out) {
  out.append(4, '\0');
  return out.size();
}
void close_value(std::string& out, std::size_t start) {
  const auto n = static_cast<uint32_t>(out.size() - start);
  for (int i = 0; i < 4; ++i) out[start - 4 + i] = static_cast<char>(n >> (24 - 8 * i));
}

// A number's digits and where its point falls among them.
struct Digits {
  std::string digits;
  int64_t point = 0;  // digits before the point
  bool negative = false;
  int16_t scale = 0;  // digits after it as written
};

bool parse_number(std::string_view s, Digits& d) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) d.negative = s[i++] == '-';
  bool any = false;
  bool after_point = false;
  for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
    if (s[i] == '.' && !after_point) {
      after_point = true;
      continue;
    }
    if (s[i] < '0' || s[i] > '9') return false;
    any = true;
    d.digits.push_back(s[i]);
    if (!after_point)
      ++d.point;
    else
      ++d.scale;
  }
  if (!any) return false;
  if (i < s.size()) {
    int64_t exp = 0;
    bool neg = false;
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '-' || s[j] == '+')) neg = s[j++] == '-';
    if (j == s.size()) return false;
    for (; j < s.size(); ++j) {
      if (s[j] < '0' || s[j] > '9' || exp > 100000) return false;
      exp = exp * 10 + (s[j] - '0');
    }
    d.point += neg ? -exp : exp;
    d.scale = static_cast<int16_t>(std::max<int64_t>(0, d.scale - (neg ? -exp : exp)));
  }
  return true;
}

}  // namespace

int32_t days_from_2000(const dbf::Date& date) {
  // Days from civil (proleptic Gregorian), counted from 1970, then moved.
  const auto y = static_cast<int64_t>(date.year) - (date.month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t m = date.month;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  constexpr int64_t kDays1970To2000 = 10957;
  return static_cast<int32_t>(era * 146097 + doe - 719468 - kDays1970To2000);
}

bool append_numeric(std::string_view text, std::string& out) {
  Digits d;
  if (!parse_number(text, d)) return false;
  // Base-10000 digits aligned on the point: zeros before the digits that
  // make the point fall between groups, zeros after them to fill the last.
  const auto lead = static_cast<std::size_t>(((-d.point) % 4 + 4) % 4);
  std::string all(lead, '0');
  all += d.digits;
  all.append((4 - all.size() % 4) % 4, '0');
  std::vector<int16_t> groups;
  for (std::size_t i = 0; i < all.size(); i += 4) {
    int g = 0;
    for (std::size_t k = i; k < i + 4; ++k) g = g * 10 + (all[k] - '0');
    groups.push_back(static_cast<int16_t>(g));
  }
  auto weight = static_cast<int16_t>((d.point + static_cast<int64_t>(lead)) / 4 - 1);
  while (!groups.empty() && groups.front() == 0) groups.erase(groups.begin()), --weight;
  while (!groups.empty() && groups.back() == 0) groups.pop_back();
  if (groups.empty()) weight = 0;
  put<int16_t>(out, static_cast<int16_t>(groups.size()));
  put<int16_t>(out, weight);
  put<int16_t>(out, d.negative && !groups.empty() ? kNumericNegative : int16_t{0});
  put<int16_t>(out, d.scale);
  for (const int16_t g : groups) put<int16_t>(out, g);
  return true;
}

CopyBinaryWriter::CopyBinaryWriter(dbf::Sink& sink, const dbf::TextDecoder& decoder,
                                   const TableSpec& table)
    : RowWriter(table.columns.size()), sink_(sink), decoder_(decoder), table_(table) {
  buf_.append(kSignature);
  put<int32_t>(buf_, 0);  // flags
  put<int32_t>(buf_, 0);  // no header extension
}

bool CopyBinaryWriter::row(std::span<const dbf::Value> values) {
  ++rows_;
  put<int16_t>(buf_, static_cast<int16_t>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!value(values[i], i)) return false;
  }
  return buf_.size() < kFlushBytes || flush();
}

bool CopyBinaryWriter::number(const dbf::Value& v, SqlType t) {
  switch (t.base) {
    case Base::Integer:
    case Base::Bigint: {
      const bool whole = v.exact && v.scale == 0;
      const bool fits32 = v.units >= INT32_MIN && v.units <= INT32_MAX;
      if (!whole || (t.base == Base::Integer && !fits32)) return false;
      if (t.base == Base::Integer) {
        put<int32_t>(buf_, 4), put<int32_t>(buf_, static_cast<int32_t>(v.units));
      } else {
        put<int32_t>(buf_, 8), put<int64_t>(buf_, v.units);
      }
      return true;
    }
    case Base::Double:
      put<int32_t>(buf_, 8), put<uint64_t>(buf_, std::bit_cast<uint64_t>(v.real));
      return true;
    default: {
      const std::size_t at = open_value(buf_);
      if (!append_numeric(v.text, buf_)) return false;
      close_value(buf_, at);
      return true;
    }
  }
}

bool CopyBinaryWriter::value(const dbf::Value& v, std::size_t column) {
  const SqlType t = table_.types[column];
  if (!fits(v, t, column)) {
    put<int32_t>(buf_, -1);
    return true;
  }
  bool ok = true;
  switch (v.kind) {
    case dbf::Kind::Number:
      ok = number(v, t);
      break;
    case dbf::Kind::Boolean:
      put<int32_t>(buf_, 1), buf_.push_back(v.truth ? 1 : 0);
      break;
    case dbf::Kind::Date:
      put<int32_t>(buf_, 4), put<int32_t>(buf_, days_from_2000(v.date));
      break;
    case dbf::Kind::DateTime:
      put<int32_t>(buf_, 8);
      put<int64_t>(buf_, days_from_2000(v.date) * kMicrosPerDay + int64_t{v.ms} * 1000);
      break;
    default: {
      const std::size_t at = open_value(buf_);
      if (t.base == Base::Bytes && v.kind == dbf::Kind::Hex) {
        append_unhexed(v.text, buf_);
      } else if (t.base == Base::Bytes || v.kind != dbf::Kind::Text) {
        buf_.append(v.text);
      } else {
        text_.clear();
        if (decoder_.append(v.text, text_) > 0) count_undecoded(column);
        // No PostgreSQL text holds NUL, as in the script.
        for (const char c : text_) {
          if (c != '\0') buf_.push_back(c);
        }
      }
      close_value(buf_, at);
    }
  }
  if (!ok)
    why_ = "row " + std::to_string(rows_) + ", " + table_.columns[column] + ": " +
           std::string(v.text) + " is no " + type_name(t, Dialect::Postgres);
  return ok;
}

bool CopyBinaryWriter::flush() {
  ok_ = ok_ && sink_.write(buf_);
  buf_.clear();
  return ok_;
}

bool CopyBinaryWriter::finish() {
  put<int16_t>(buf_, -1);
  return flush();
}

}  // namespace db
