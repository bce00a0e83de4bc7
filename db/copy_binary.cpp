/*
 * Encodes rows in PostgreSQL's COPY binary format into a growing buffer. The buffer goes to the
 * sink each time it reaches 1 << 18 = 262144 bytes, and once more at finish. The constructor
 * writes the signature and two zero 32-bit words. Then row writes each row's field count and
 * passes every value to value, which handles booleans, dates and text itself and leaves numbers to
 * number. finish appends the -1 trailer. A variable-length value reserves its 4-byte length with
 * open_value and has it filled by close_value once its bytes are known.
 */
#include "db/copy_binary.hpp"

#include <algorithm>
#include <bit>

#include "db/copy_text.hpp"

namespace db {
namespace {

constexpr std::size_t kFlushBytes = std::size_t{1} << 18;
// The length is given, so the embedded NUL counts among the 11 bytes.
constexpr std::string_view kSignature{"PGCOPY\n\377\r\n\0", 11};
constexpr int64_t kMicrosPerDay = 86400LL * 1000000;
constexpr int16_t kNumericNegative = 0x4000;

template <class T>
void put(std::string& out, T v) {
  // Bit-casting to unsigned makes the shifts well defined for negative values. Bytes go most
  // significant first: put<int16_t>(-1) appends FF FF, and put<int32_t>(5) appends 00 00 00 05.
  const auto u = std::bit_cast<std::make_unsigned_t<T>>(v);
  char bytes[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    bytes[i] = static_cast<char>((u >> (8 * (sizeof(T) - 1 - i))) & 0xFF);
  }
  out.append(bytes, sizeof(T));
}

// Room for a value's length, filled in once the value is written.
std::size_t open_value(std::string& out) {
  out.append(4, '\0');
  // Returns the offset where the value itself begins, just past the four placeholder bytes;
  // close_value measures the length from it.
  return out.size();
}
void close_value(std::string& out, std::size_t start) {
  // The length excludes the placeholder: a 5-byte value writes 00 00 00 05 into the four bytes
  // before start.
  const auto n = static_cast<uint32_t>(out.size() - start);
  for (int i = 0; i < 4; ++i) out[start - 4 + i] = static_cast<char>(n >> (24 - 8 * i));
}

// A number's digits, as views of its text, and where its point falls.
struct Digits {
  std::string_view whole;     // before the point as written
  std::string_view fraction;  // after it
  // An exponent can move this outside the digits: "1.5E3" has whole "1" and fraction "5", with
  // point 4.
  int64_t point = 0;          // digits before the point
  bool negative = false;
  // This stays at least 0 after an exponent: "1.5E3" gives 0, and "1.5E-2" gives 1 + 2 = 3.
  int16_t scale = 0;  // digits after it as written
  [[nodiscard]] std::size_t size() const { return whole.size() + fraction.size(); }
  [[nodiscard]] int at(std::size_t j) const {
    // Indexes whole and then fraction as one digit string, so at(1) of "12.5" is 2 and at(2) is 5.
    return (j < whole.size() ? whole[j] : fraction[j - whole.size()]) - '0';
  }
};

bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool parse_exponent(std::string_view s, Digits& d) {
  int64_t exp = 0;
  bool neg = false;
  std::size_t j = 0;
  if (j < s.size() && (s[j] == '-' || s[j] == '+')) neg = s[j++] == '-';
  // A bare "E", "E-" or "E+" with no digits is refused.
  if (j == s.size()) return false;
  for (; j < s.size(); ++j) {
    // The cap is checked before each multiply, which keeps exp under about a million; an exponent
    // with more digits than that is refused rather than overflowing.
    if (s[j] < '0' || s[j] > '9' || exp > 100000) return false;
    exp = exp * 10 + (s[j] - '0');
  }
  d.point += neg ? -exp : exp;
  // Digits after the point, less the exponent: "1.5E-2" gives 1 + 2 = 3 decimals, for 0.015.
  d.scale = static_cast<int16_t>(std::max<int64_t>(0, d.scale - (neg ? -exp : exp)));
  return true;
}

// Takes an optional sign, then digits with at most one point, then an optional exponent. A second
// point leaves a '.' in fraction and fails all_digits. "." alone fails, while ".5" and "5." pass.
bool parse_number(std::string_view s, Digits& d) {
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    d.negative = s[0] == '-';
    s.remove_prefix(1);
  }
  const std::size_t e = s.find_first_of("eE");
  const std::string_view mantissa = s.substr(0, e);
  const std::size_t dot = mantissa.find('.');
  d.whole = mantissa.substr(0, dot);
  d.fraction = dot == std::string_view::npos ? std::string_view() : mantissa.substr(dot + 1);
  if (!all_digits(d.whole) || !all_digits(d.fraction) || d.size() == 0) return false;
  d.point = static_cast<int64_t>(d.whole.size());
  d.scale = static_cast<int16_t>(d.fraction.size());
  return e == std::string_view::npos || parse_exponent(s.substr(e + 1), d);
}

}  // namespace

// Worked case 2000-01-01: y = 1999, era = 4, yoe = 399, doy = 306, doe = 146037. Then 584388 +
// 146037 - 719468 - 10957 = 0.
int32_t days_from_2000(const dbf::Date& date) {
  // Days from civil (proleptic Gregorian), counted from 1970, then moved.
  const auto y = static_cast<int64_t>(date.year) - (date.month <= 2 ? 1 : 0);
  // This rounds toward minus infinity, so that negative years fall in the right 400-year era.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t m = date.month;
  // Months are counted from March, so a leap day ends the counted year: March gives 0, and January
  // gives 306.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  constexpr int64_t kDays1970To2000 = 10957;
  return static_cast<int32_t>(era * 146097 + doe - 719468 - kDays1970To2000);
}

// Output is ndigits, weight, sign, dscale, then base-10000 groups. For "-12.50": point 2 and lead
// 2, so the padded digits 0012 5000 give groups 12 and 5000. The weight is 0 and dscale 2, with
// the sign set to 0x4000.
bool append_numeric(std::string_view text, std::string& out) {
  Digits d;
  if (!parse_number(text, d)) return false;
  // Base-10000 digits aligned on the point: zeros before the digits that
  // make the point fall between groups, zeros after them to fill the last.
  const auto lead = static_cast<std::size_t>(((-d.point) % 4 + 4) % 4);
  const auto group = [&d, lead](std::size_t k) {
    int g = 0;
    for (std::size_t j = 4 * k; j < 4 * k + 4; ++j) {
      g = g * 10 + (j >= lead && j - lead < d.size() ? d.at(j - lead) : 0);
    }
    return static_cast<int16_t>(g);
  };
  std::size_t first = 0;
  std::size_t last = (lead + d.size() + 3) / 4;
  // The weight is the power of 10000 of the first group: (point + lead) / 4 - 1.
  auto weight = static_cast<int16_t>((d.point + static_cast<int64_t>(lead)) / 4 - 1);
  while (first < last && group(first) == 0) ++first, --weight;
  while (last > first && group(last - 1) == 0) --last;
  if (first == last) weight = 0;
  put<int16_t>(out, static_cast<int16_t>(last - first));
  put<int16_t>(out, weight);
  put<int16_t>(out, d.negative && first < last ? kNumericNegative : int16_t{0});
  put<int16_t>(out, d.scale);
  for (std::size_t k = first; k < last; ++k) put<int16_t>(out, group(k));
  return true;
}

bool append_numeric(int64_t units, uint8_t scale, std::string& out) {
  // The magnitude is negated in unsigned arithmetic, so the smallest int64 does not overflow.
  const uint64_t mag = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  constexpr uint64_t kDirectMax = 1'000'000'000'000'000;  // 10^15: times 1000 still fits
  if (mag > kDirectMax) {                                 // rare: through its text
    std::string text = std::to_string(mag);
    // Zeros are put in front so that at least one digit precedes the point: text "5" with scale 3
    // becomes "0005", and then "0.005".
    if (text.size() <= scale) text.insert(0, scale + 1 - text.size(), '0');
    if (scale > 0) text.insert(text.size() - scale, 1, '.');
    return append_numeric((units < 0 ? "-" : "") + text, out);
  }
  // Zeros after the digits make the fraction whole groups; then groups from
  // the last, each one's weight its place less the fraction's groups.
  const unsigned pad = (4 - scale % 4) % 4;
  uint64_t m = mag;
  // Up to three multiplications by 10 take at most 10^15 to 10^18, which fits in uint64_t. That is
  // at most five base-10000 groups, inside groups[8].
  for (unsigned i = 0; i < pad; ++i) m *= 10;
  const int fraction_groups = (scale + static_cast<int>(pad)) / 4;
  int16_t groups[8] = {};
  int n = 0;
  // Groups are collected least significant first. units -12345 with scale 2 pads to 1234500, which
  // gives groups 4500 and 123. fraction_groups is 1, so the weight is 0, and 123 then 4500 are
  // written.
  for (; m != 0; m /= 10000) groups[n++] = static_cast<int16_t>(m % 10000);
  int low = 0;
  while (low < n && groups[low] == 0) ++low;
  put<int16_t>(out, static_cast<int16_t>(n - low));
  // Zero has no groups and weight 0. A negative units value always has a nonzero magnitude, so the
  // sign on the next line never marks zero.
  put<int16_t>(out, static_cast<int16_t>(n == 0 ? 0 : n - 1 - fraction_groups));
  put<int16_t>(out, units < 0 ? kNumericNegative : int16_t{0});
  put<int16_t>(out, scale);
  for (int k = n; k-- > low;) put<int16_t>(out, groups[k]);
  return true;
}

CopyBinaryWriter::CopyBinaryWriter(dbf::Sink& sink, const dbf::TextDecoder& decoder,
                                   const TableDef& table)
    : RowWriter(table.columns.size()), sink_(sink), decoder_(decoder), table_(table) {
  buf_.append(kSignature);
  // Two zero words follow the signature.
  put<int32_t>(buf_, 0);  // flags
  put<int32_t>(buf_, 0);  // no header extension
}

bool CopyBinaryWriter::row(std::span<const dbf::Value> values) {
  // rows_ is 1 for the first row, and value quotes it in messages.
  ++rows_;
  put<int16_t>(buf_, static_cast<int16_t>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The first value that cannot be encoded returns false; its reason is already in why_.
    if (!value(values[i], i)) return false;
  }
  // The buffer goes out only once it holds at least kFlushBytes, so a flush may carry more than
  // 256 KiB by up to one row.
  return buf_.size() < kFlushBytes || flush();
}

bool CopyBinaryWriter::number(const dbf::Value& v, SqlType t) {
  switch (t.base) {
    case Base::Integer:
    case Base::Bigint: {
      const std::optional<int64_t> whole = whole_number(v);  // fits() saw that it is
      if (!whole) return false;
      if (t.base == Base::Integer) {
        // The narrowing to 32 bits relies on fits() having accepted the value for an int4 column.
        put<int32_t>(buf_, 4), put<int32_t>(buf_, static_cast<int32_t>(*whole));
      } else {
        put<int32_t>(buf_, 8), put<int64_t>(buf_, *whole);
      }
      return true;
    }
    case Base::Double:
      // The IEEE bits of v.real are written big-endian, as float8 takes them.
      put<int32_t>(buf_, 8), put<uint64_t>(buf_, std::bit_cast<uint64_t>(v.real));
      return true;
    default: {
      const std::size_t at = open_value(buf_);
      const bool ok =
          v.exact ? append_numeric(v.units, v.scale, buf_) : append_numeric(v.text, buf_);
      if (!ok) return false;
      close_value(buf_, at);
      return true;
    }
  }
}

bool CopyBinaryWriter::value(const dbf::Value& v, std::size_t column) {
  const SqlType t = table_.types[column];
  if (!fits(v, t, column)) {
    // A value the column cannot hold is written as NULL (length -1), and the row goes on.
    put<int32_t>(buf_, -1);
    return true;
  }
  bool ok = true;
  switch (v.kind) {
    case dbf::Kind::Number:
      ok = number(v, t);
      break;
    case dbf::Kind::Boolean:
      // bool takes one byte, 1 or 0.
      put<int32_t>(buf_, 1), buf_.push_back(v.truth ? 1 : 0);
      break;
    case dbf::Kind::Date:
      put<int32_t>(buf_, 4), put<int32_t>(buf_, days_from_2000(v.date));
      break;
    case dbf::Kind::DateTime:
      put<int32_t>(buf_, 8);
      // Microseconds since 2000-01-01 00:00. For example, 2000-01-02 at 00:00:01.500 gives
      // 86400000000 + 1500000.
      put<int64_t>(buf_, days_from_2000(v.date) * kMicrosPerDay + int64_t{v.ms} * 1000);
      break;
    default: {
      const std::size_t at = open_value(buf_);
      // Hex text becomes raw bytes for a bytes column. Other bytes, and values that are neither
      // Text nor Hex, go as their text. Text is decoded to UTF-8.
      if (t.base == Base::Bytes && v.kind == dbf::Kind::Hex) {
        append_unhexed(v.text, buf_);
      } else if (t.base == Base::Bytes || v.kind != dbf::Kind::Text) {
        buf_.append(v.text);
      } else {
        if (decoder_.append(v.text, buf_) > 0) count_undecoded(column);
        // No PostgreSQL text holds NUL, as in the script.
        if (v.text.find('\0') != std::string_view::npos) count_nul(column);
        // The erase starts at `at`, so only this value's bytes are touched. It happens before
        // close_value, so the length counts only the bytes kept.
        buf_.erase(std::remove(buf_.begin() + static_cast<std::ptrdiff_t>(at), buf_.end(), '\0'),
                   buf_.end());
      }
      close_value(buf_, at);
    }
  }
  if (!ok) {
    why_ = "row " + std::to_string(rows_) + ", " + table_.columns[column] + ": " +
           std::string(v.text) + " is no " + type_name(t);
  }
  return ok;
}

bool CopyBinaryWriter::flush() {
  // After one failed write, ok_ stays false: later flushes skip the sink but still clear the
  // buffer, so memory stays bounded.
  ok_ = ok_ && sink_.write(buf_);
  buf_.clear();
  return ok_;
}

bool CopyBinaryWriter::finish() {
  // A field count of -1 is the format's end-of-data trailer.
  put<int16_t>(buf_, -1);
  return flush();
}

}  // namespace db
