#include "dbf/text_values.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "dbf/ascii_case.hpp"
#include "dbf/field_types.hpp"
#include "dbf/values.hpp"

namespace dbf {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// The number of `n` digits at `at` of s; nullopt when they are not all digits.
std::optional<uint32_t> digits(std::string_view s, std::size_t at, std::size_t n) {
  if (at + n > s.size()) return std::nullopt;
  uint32_t v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (!digit(s[i])) return std::nullopt;
    v = v * 10 + static_cast<uint32_t>(s[i] - '0');
  }
  return v;
}

// "(W)" or "(W,D)" after a type letter.
bool sizes(std::string_view s, uint32_t& width, uint32_t& decimals) {
  if (s.size() < 3 || s.front() != '(' || s.back() != ')') return false;
  s = s.substr(1, s.size() - 2);
  const std::size_t comma = s.find(',');
  const auto number = [](std::string_view t, uint32_t& out) {
    const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
  };
  if (comma == std::string_view::npos) return number(s, width);
  return number(s.substr(0, comma), width) && number(s.substr(comma + 1), decimals);
}

}  // namespace

std::optional<FieldSpec> field_spec(std::string_view text, std::string& why) {
  const std::string t = ascii_upper(text);
  if (t == "PACKED") return FieldSpec{'C', 3, 0, Holds::PackedDate};
  if (t == "DBV") return FieldSpec{'C', 6, 0, Holds::DbvPointer};
  struct Fixed {
    char type;
    uint32_t width;
  };
  static constexpr Fixed kFixed[] = {{'D', 8}, {'L', 1}, {'M', 10}, {'I', 4},
                                     {'B', 8}, {'Y', 8}, {'T', 8}};
  for (const Fixed f : kFixed) {
    if (t.size() == 1 && t[0] == f.type) return FieldSpec{f.type, f.width, f.type == 'Y' ? 4U : 0};
  }
  FieldSpec out;
  if (!t.empty() && (t[0] == 'C' || t[0] == 'N' || t[0] == 'F') &&
      sizes(std::string_view(t).substr(1), out.width, out.decimals)) {
    out.type = t[0];
    const uint32_t most = out.type == 'C' ? kMaxCharWidth : kMaxNumberWidth;
    if (out.width >= 1 && out.width <= most && (out.type != 'C' || out.decimals == 0) &&
        (out.decimals == 0 || out.decimals + 2 <= out.width)) {
      return out;
    }
    why = "\"" + std::string(text) + "\": a width of 1 to " + std::to_string(most) +
          (out.type == 'C' ? "" : ", with room for the decimals and a digit before them");
    return std::nullopt;
  }
  why = "\"" + std::string(text) +
        "\" is no field type (C(W), N(W,D), F(W,D), D, L, M, I, B, Y, T, packed, dbv)";
  return std::nullopt;
}

std::optional<Decimal> parse_decimal(std::string_view s) noexcept {
  Decimal d;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  uint64_t units = 0;
  uint32_t count = 0;
  bool point = false;
  bool any = false;
  for (const char c : s) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (!digit(c)) return std::nullopt;
    any = true;
    if (units == 0 && c == '0' && !point) continue;  // leading zeros
    if (++count > kMaxWholeDigits) return std::nullopt;
    units = units * 10 + static_cast<uint64_t>(c - '0');
    if (point) {
      ++d.scale;
    } else {
      ++d.whole_digits;
    }
  }
  if (!any) return std::nullopt;
  d.units = negative ? -static_cast<int64_t>(units) : static_cast<int64_t>(units);
  return d;
}

std::optional<Date> parse_iso_date(std::string_view s) noexcept {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  const auto y = digits(s, 0, 4);
  const auto m = digits(s, 5, 2);
  const auto d = digits(s, 8, 2);
  if (!y || !m || !d) return std::nullopt;
  const Date date{*y, *m, *d};
  return calendar_date(date) ? std::optional<Date>(date) : std::nullopt;
}

std::optional<std::pair<Date, uint32_t>> parse_iso_date_time(std::string_view s) noexcept {
  if (s.size() < 19 || (s[10] != 'T' && s[10] != ' ') || s[13] != ':' || s[16] != ':') {
    return std::nullopt;
  }
  const auto date = parse_iso_date(s.substr(0, 10));
  const auto h = digits(s, 11, 2);
  const auto m = digits(s, 14, 2);
  const auto sec = digits(s, 17, 2);
  if (!date || !h || !m || !sec || *h > 23 || *m > 59 || *sec > 59) return std::nullopt;
  uint32_t ms = 0;
  if (s.size() > 19) {
    const std::size_t n = s.size() - 20;
    const auto frac = s[19] == '.' && n >= 1 && n <= 3 ? digits(s, 20, n) : std::nullopt;
    if (!frac) return std::nullopt;
    ms = *frac * (n == 1 ? 100 : n == 2 ? 10 : 1);
  }
  return std::pair{*date, ((*h * 60 + *m) * 60 + *sec) * 1000 + ms};
}

std::optional<bool> parse_truth(std::string_view s) noexcept {
  for (const std::string_view t : {"true", "t", "y"}) {
    if (same_ascii_letters(s, t)) return true;
  }
  for (const std::string_view f : {"false", "f", "n"}) {
    if (same_ascii_letters(s, f)) return false;
  }
  return std::nullopt;
}

void Inference::see(std::string_view text, std::size_t encoded_bytes) {
  if (text.empty()) return;
  seen_ = true;
  longest_ = std::max(longest_, encoded_bytes);
  if (numbers_) {
    const auto d = parse_decimal(text);
    numbers_ = d && d->scale <= kMaxDecimals;
    if (numbers_) {
      const uint32_t digits = std::max(d->whole_digits, 1U);
      whole_digits_ = std::max(whole_digits_, digits);
      whole_width_ = std::max(whole_width_, digits + (text[0] == '-' ? 1 : 0));
      decimals_ = std::max<uint32_t>(decimals_, d->scale);
    }
  }
  dates_ = dates_ && parse_iso_date(text);
  date_times_ = date_times_ && parse_iso_date_time(text);
  truths_ = truths_ && (same_ascii_letters(text, "true") || same_ascii_letters(text, "false"));
}

FieldSpec Inference::type() const {
  if (!seen_) return {'C', 1, 0};
  if (numbers_) {
    const uint32_t width = whole_width_ + (decimals_ > 0 ? decimals_ + 1 : 0);
    if (whole_digits_ + decimals_ <= kMaxWholeDigits && width <= kMaxNumberWidth) {
      return {'N', width, decimals_};
    }
  }
  if (dates_) return {'D', 8, 0};
  if (date_times_) return {'T', 8, 0};
  if (truths_) return {'L', 1, 0};
  if (longest_ > kMaxCharWidth) return {'M', 10, 0};
  return {'C', static_cast<uint32_t>(longest_), 0};
}

Misfit put_value(const FieldSpec& t, std::string_view text, const TextEncoder& encoder, bool lossy,
                 std::span<uint8_t> to, std::size_t& lacked) {
  Field f;
  f.type = t.type;
  f.width = t.width;
  f.decimals = t.decimals;
  if (text.empty()) {
    // The application's own empty packed date: 80 80 80, which reads as none.
    if (t.holds == Holds::PackedDate) {
      std::fill(to.begin(), to.end(), 0x80);
    } else {
      put_blank(f, to);
    }
    return Misfit::None;
  }
  const auto number = [&](auto put) {
    const auto d = parse_decimal(text);
    return d ? put(*d) : Misfit::NotANumber;
  };
  // Each type's writer beside its reader: by the field-type table's type.
  switch (field_type(f)) {
    case FieldType::Number:
      return number([&](const Decimal& d) { return put_number(d.units, d.scale, f, to); });
    case FieldType::Integer:
      return number([&](const Decimal& d) {
        if (d.scale > 0 || d.units < INT32_MIN || d.units > INT32_MAX) return Misfit::TooWide;
        put_integer(static_cast<int32_t>(d.units), to);
        return Misfit::None;
      });
    case FieldType::Currency:
      return number([&](const Decimal& d) {
        if (d.scale > 4) return Misfit::TooWide;
        int64_t units = d.units;
        for (uint8_t s = d.scale; s < 4; ++s) units *= 10;
        put_currency(units, to);
        return Misfit::None;
      });
    case FieldType::Double: {
      const std::string s(text);
      char* end = nullptr;
      const double v = std::strtod(s.c_str(), &end);
      if (end != s.c_str() + s.size()) return Misfit::NotANumber;
      put_double(v, to);
      return Misfit::None;
    }
    case FieldType::Date: {
      const auto d = parse_iso_date(text);
      return d ? put_date(*d, to) : Misfit::NotADate;
    }
    case FieldType::DateTime: {
      const auto dt = parse_iso_date_time(text);
      return dt ? put_date_time(dt->first, dt->second, to) : Misfit::NotADate;
    }
    case FieldType::Logical: {
      const auto b = parse_truth(text);
      if (!b) return Misfit::NotATruth;
      put_logical(*b, to);
      return Misfit::None;
    }
    default:
      break;
  }
  if (t.holds == Holds::PackedDate) {
    const auto d = parse_iso_date(text);
    return d ? put_packed_date(*d, to) : Misfit::NotADate;
  }
  std::string bytes;
  const std::size_t n = encoder.append(text, bytes);
  if (n > 0 && !lossy) return Misfit::NotInCodePage;
  lacked += n;
  return put_text(bytes, to);
}

}  // namespace dbf
