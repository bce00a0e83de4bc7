#include "dbf/values.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dbf/field_types.hpp"

namespace dbf {
namespace {

uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint64_t le64(const uint8_t* p) { return uint64_t{le32(p)} | uint64_t{le32(p + 4)} << 32; }

uint64_t be64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}
// Level-7 binary numbers sort as their bytes: big-endian, the sign bit
// flipped, and a negative double's other bits inverted too.
int32_t level7_int(const uint8_t* p) {
  const uint32_t be = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
  return static_cast<int32_t>(be ^ 0x80000000U);
}
double level7_double(const uint8_t* p) {
  const uint64_t be = be64(p);
  constexpr uint64_t kSign = uint64_t{1} << 63;
  return std::bit_cast<double>((be & kSign) != 0 ? be ^ kSign : ~be);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// NUL padding counts as blank padding: some writers fill with either.
constexpr auto is_pad = [](char c) { return is_space(c) || c == '\0'; };

// A template, so that the test is inlined: numbers stand right-aligned
// behind their blanks.
template <class Drop>
std::string_view strip(std::string_view s, Drop drop) {
  while (!s.empty() && drop(s.front())) s.remove_prefix(1);
  while (!s.empty() && drop(s.back())) s.remove_suffix(1);
  return s;
}

// Appends the digits of s without leading zeros (one zero when all are).
void digits_of(std::string_view s, std::string& out) {
  std::size_t i = 0;
  while (i + 1 < s.size() && s[i] == '0') ++i;
  out.append(s.substr(i));
}

// The end of the run of digits at `at`, their value added to `mag` (which
// wraps past 19 digits: its caller counts them).
std::size_t digit_run(std::string_view s, std::size_t at, uint64_t& mag) {
  std::size_t end = at;
  for (; end < s.size() && is_digit(s[end]); ++end)
    mag = mag * 10 + static_cast<uint64_t>(s[end] - '0');
  return end;
}

void double_text(double d, std::string& out) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, d);
  out.assign(buf, r.ptr);
}

Value number(std::string_view text) { return {Kind::Number, text}; }

// The double of a number text in JSON's form; past the range of doubles,
// an infinity or a zero of its sign.
double real_of(std::string_view t) {
  double d = 0;
  if (std::from_chars(t.data(), t.data() + t.size(), d).ec == std::errc::result_out_of_range) {
    d = t.find("e-") != std::string_view::npos ? 0.0 : HUGE_VAL;
    if (t[0] == '-') d = -d;
  }
  return d;
}

// The double of an exact number: a quotient of two doubles that hold their
// integers exactly is rounded once, as the parse of its text would be.
void exact_number(Value& v, int64_t units, uint8_t scale) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                       1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
  v.units = units;
  v.scale = scale;
  v.exact = true;
  const uint64_t mag = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  if (mag <= (uint64_t{1} << 53)) {
    const double r = static_cast<double>(mag) / kPowers[scale];
    v.real = units < 0 ? -r : r;
  } else {
    v.real = real_of(v.text);
  }
}

// The typed side of a number text in JSON's form ("-7.50", "1.5e+3").
void number_parts(Value& v) {
  const std::string_view t = v.text;
  const bool negative = !t.empty() && t[0] == '-';
  uint64_t mag = 0;
  std::size_t digits = 0;
  std::size_t scale = 0;
  bool fraction = false;
  for (std::size_t i = negative ? 1 : 0; i < t.size(); ++i) {
    if (t[i] == '.') {
      fraction = true;
    } else if (is_digit(t[i]) && digits < 18 && scale < 18) {
      mag = mag * 10 + static_cast<uint64_t>(t[i] - '0');
      digits += mag > 0 ? 1 : 0;  // leading zeros of "0.05" take no room
      scale += fraction ? 1 : 0;
    } else {  // an exponent, or more digits than 18 hold
      v.real = real_of(t);
      return;
    }
  }
  const auto units = static_cast<int64_t>(mag);
  exact_number(v, negative ? -units : units, static_cast<uint8_t>(scale));
}

// What number_text read on the way: a number without an exponent of at most
// 18 digits is exact as units / 10^scale, without reading its text again.
struct Scanned {
  uint64_t mag = 0;
  std::size_t digits = 0;
  std::size_t scale = 0;
  bool exponent = false;
};

bool number_text(std::string_view b, std::string& out, Scanned& n) {
  out.clear();
  b = strip(strip(b, is_pad), [](char c) { return c == '*'; });
  std::size_t at = 0;
  if (!b.empty() && (b[0] == '-' || b[0] == '+')) {
    if (b[0] == '-') out += '-';
    ++at;
  }
  const std::size_t int_end = digit_run(b, at, n.mag);
  std::size_t end = int_end;
  std::size_t frac_end = int_end;
  if (end < b.size() && (b[end] == '.' || b[end] == ',')) frac_end = digit_run(b, end + 1, n.mag);
  n.scale = frac_end > int_end ? frac_end - int_end - 1 : 0;
  n.digits = int_end - at + n.scale + (int_end == at ? 1 : 0);  // "0" put before ".5" too
  if (int_end == at && frac_end <= int_end + 1) return false;   // no digit at all
  if (int_end == at) out += '0';
  digits_of(b.substr(at, int_end - at), out);
  if (frac_end > int_end + 1) out.append(".").append(b.substr(int_end + 1, frac_end - int_end - 1));
  end = frac_end == int_end ? int_end : frac_end;
  if (end < b.size() && (b[end] == 'e' || b[end] == 'E')) {
    std::size_t e = end + 1;
    if (e < b.size() && (b[e] == '-' || b[e] == '+')) ++e;
    uint64_t exponent = 0;
    const std::size_t e_end = digit_run(b, e, exponent);
    n.exponent = true;
    if (e_end == e) return false;
    out.append("e").append(b.substr(end + 1, e_end - end - 1));
    end = e_end;
  }
  return end == b.size();
}

// `n` digits of v at `at`, zeros in front; printf costs more than a whole
// record's other fields.
char* put_digits(char* at, uint32_t v, int n) {
  for (int i = n; i-- > 0; v /= 10) at[i] = static_cast<char>('0' + v % 10);
  return at + n;
}

// YYYY-MM-DD of a calendar date (calendar_date: years 1 to 9999).
char* put_iso_date(char* at, const Date& d) {
  at = put_digits(at, d.year, 4);
  *at++ = '-';
  at = put_digits(at, d.month, 2);
  *at++ = '-';
  return put_digits(at, d.day, 2);
}

void iso_text(const Date& d, std::string& out) {
  char buf[10];
  out.assign(buf, put_iso_date(buf, d));
}

Value iso_date(std::string_view b, std::string& out) {
  if (b.size() != 8) return {};
  for (const char c : b) {
    if (!is_digit(c)) return {};
  }
  const auto num = [b](std::size_t at, std::size_t n) {
    uint32_t v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + static_cast<uint32_t>(b[i] - '0');
    return v;
  };
  Value v{Kind::Date};
  v.date = {num(0, 4), num(4, 2), num(6, 2)};
  if (!calendar_date(v.date)) return {};
  // The digits as they stand: iso_text's text, without making it again.
  const char text[] = {b[0], b[1], b[2], b[3], '-', b[4], b[5], '-', b[6], b[7]};
  out.assign(text, sizeof text);
  v.text = out;
  return v;
}

Value julian_date_time(uint32_t day, uint32_t msec, std::string& out) {
  // Days from 1970-01-01 to the civil date (H. Hinnant's civil_from_days).
  const int64_t z = int64_t{day} - 2440588 + int64_t{msec / 86400000} + 719468;
  const uint32_t ms = msec % 86400000;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<uint32_t>(z - era * 146097);
  const uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const uint32_t mp = (5 * doy + 2) / 153;
  const uint32_t d = doy - (153 * mp + 2) / 5 + 1;
  const uint32_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
  if (y < 1 || y > 9999) return {};
  const Date date{static_cast<uint32_t>(y), m, d};
  char buf[32];
  char* at = put_iso_date(buf, date);
  *at++ = 'T';
  at = put_digits(at, ms / 3600000, 2);
  *at++ = ':';
  at = put_digits(at, ms / 60000 % 60, 2);
  *at++ = ':';
  at = put_digits(at, ms / 1000 % 60, 2);
  if (ms % 1000 != 0) {
    *at++ = '.';
    at = put_digits(at, ms % 1000, 3);
  }
  out.assign(buf, at);
  Value v{Kind::DateTime, out};
  v.date = date;
  v.ms = ms;
  return v;
}

Value currency(int64_t units, std::string& out) {
  const uint64_t mag = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%s%llu.%04u", units < 0 ? "-" : "",
                              static_cast<unsigned long long>(mag / 10000),
                              static_cast<unsigned>(mag % 10000));
  out.assign(buf, static_cast<std::size_t>(n));
  Value v = number(out);
  exact_number(v, units, 4);
  return v;
}

Value hex(std::string_view b, std::string& s) {
  hex_text(b, s);
  return {Kind::Hex, s};
}

// A level-7 timestamp: milliseconds since 0001-01-01 as a level-7 double.
Value level7_stamp(std::string_view b, std::string& s) {
  constexpr uint32_t kJulianDayOfYear1 = 1721426;
  constexpr double kMsPerDay = 86400000;
  const double ms = level7_double(reinterpret_cast<const uint8_t*>(b.data()));
  if (kept_bytes(be64(reinterpret_cast<const uint8_t*>(b.data()))) == 0 || ms == 0) return {};
  if (!(ms >= 0 && ms < 10000 * 366 * kMsPerDay)) return hex(b, s);
  const auto days = static_cast<uint32_t>(ms / kMsPerDay);
  return julian_date_time(kJulianDayOfYear1 + days, static_cast<uint32_t>(ms - days * kMsPerDay),
                          s);
}

Value fixed_width(const Field& f, FieldType t, std::string_view b, std::string& s) {
  const auto* p = reinterpret_cast<const uint8_t*>(b.data());
  if (f.level7 && t == FieldType::DateTime) return level7_stamp(b, s);
  switch (t) {
    case FieldType::Integer: {
      const auto i = f.level7 ? level7_int(p) : static_cast<int32_t>(le32(p));
      s = std::to_string(i);
      Value v = number(s);
      exact_number(v, i, 0);
      return v;
    }
    case FieldType::Currency:
      return currency(static_cast<int64_t>(le64(p)), s);
    case FieldType::DateTime: {
      if (strip(b, is_pad).empty() || le32(p) == 0) return {};
      const Value v = julian_date_time(le32(p), le32(p + 4), s);
      return v.missing() ? hex(b, s) : v;
    }
    default: {  // Double
      double d = 0;
      std::memcpy(&d, b.data(), sizeof d);
      if (f.level7) d = level7_double(p);
      if (!std::isfinite(d)) return {};
      double_text(d, s);
      Value v = number(s);
      v.real = d;
      return v;
    }
  }
}

Value logical(std::string_view b) {
  if (b.size() == 1) {
    switch (b[0]) {
      case 'T':
      case 't':
      case 'Y':
      case 'y':
        return truth(true);
      case 'F':
      case 'f':
      case 'N':
      case 'n':
        return truth(false);
      case '?':
      case ' ':
      case '\0':
        return {};
      default:
        break;
    }
  }
  return {Kind::Text, b};
}

Value numeric(std::string_view b, std::string& s) {
  Scanned n;
  if (number_text(b, s, n)) {
    Value v = number(s);
    if (n.digits <= 18 && !n.exponent) {
      const auto units = static_cast<int64_t>(n.mag);
      exact_number(v, s[0] == '-' ? -units : units, static_cast<uint8_t>(n.scale));
    } else {
      number_parts(v);
    }
    return v;
  }
  // Blanks or the stars of an overflow: no value.
  if (strip(b, [](char c) { return c == '*' || is_pad(c); }).empty()) return {};
  return {Kind::Text, strip(b, is_pad)};
}

// Bytes that are no date are missing too, but marked: the caller may count
// them; the bytes themselves stay for whoever shows them.
Value date(std::string_view b, std::string& s) {
  if (Value v = iso_date(b, s); !v.missing()) return v;
  Value none;
  none.invalid = !strip(b, [](char c) { return c == ' ' || c == '0' || c == '\0'; }).empty();
  return none;
}

// A V or Q value's bytes: the field's, or as many as its last byte says
// when the null flags say it is shorter.
std::string_view stored_length(const Field& f, std::span<const uint8_t> record,
                               std::string_view b) {
  if (b.empty() || !record_bit(record, f.length_bit)) return b;
  return b.substr(0, std::min<std::size_t>(static_cast<uint8_t>(b.back()), b.size() - 1));
}

}  // namespace

bool calendar_date(const Date& d) {
  static constexpr uint32_t kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const uint32_t y = d.year;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return y >= 1 && y <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= kDays[d.month - 1] && (d.month != 2 || d.day != 29 || leap);
}

Value truth(bool t) {
  Value v{Kind::Boolean, t ? "true" : "false"};
  v.truth = t;
  return v;
}

void hex_text(std::string_view b, std::string& out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out.resize(b.size() * 2);
  for (std::size_t i = 0; i < b.size(); ++i) {
    const auto c = static_cast<unsigned char>(b[i]);
    out[2 * i] = kDigits[c >> 4];
    out[2 * i + 1] = kDigits[c & 15];
  }
}

Value decode(const Field& f, std::span<const uint8_t> record, std::string& s) {
  if (std::size_t{f.offset} + f.width > record.size()) return {};
  if (flagged_null(f, record)) return {};
  const std::string_view b =
      stored_length(f, record, {reinterpret_cast<const char*>(record.data()) + f.offset, f.width});
  const FieldType t = field_type(f);
  switch (t) {
    case FieldType::Text:
      return {Kind::Text, trim_text(b)};
    case FieldType::VarText:
      return {Kind::Text, f.length_bit >= 0 ? b : trim_text(b)};
    case FieldType::Number:
      return numeric(b, s);
    case FieldType::Date:
      return date(b, s);
    case FieldType::Logical:
      return logical(b);
    case FieldType::Integer:
    case FieldType::Currency:
    case FieldType::DateTime:
    case FieldType::Double:
      return fixed_width(f, t, b, s);
    default:
      return hex(b, s);
  }
}

Value decode_packed_date(const Field& f, std::span<const uint8_t> record, std::string& s) {
  if (f.width != 3 || std::size_t{f.offset} + f.width > record.size()) return {};
  const uint8_t* b = record.data() + f.offset;
  const bool blank = (b[0] == b[1] && b[1] == b[2]) && (b[0] == ' ' || b[0] == 0);
  const uint32_t packed = packed_number(b);
  Value v{Kind::Date};
  v.date = decode_packed(packed);
  if (blank || v.date == Date{}) return {};
  if (calendar_date(v.date)) {
    iso_text(v.date, s);
    v.text = s;
    return v;
  }
  s.resize(8);
  packed_to_text(packed, s.data());
  return {Kind::Text, s};
}

}  // namespace dbf
