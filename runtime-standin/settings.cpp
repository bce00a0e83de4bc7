// Process-wide display settings and the number text that depends on them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "internal.hpp"
#include "os.hpp"

namespace {

// Enough for every digit a double can show after the point.
constexpr int32_t kMaxShownDecimals = 340;

// One instance serves the whole process. digits is the width allowed for the integer part,
// digit_fixed turns on the star marker when a number is wider, and intl starts with '.' as the
// decimal separator and ',' for thousands.
struct Settings {
  int32_t decimals = 2;
  int32_t digits = 10;
  int32_t digit_fixed = 0;
  int32_t ansi = 0;
  RtIntl intl{"mm/dd/yyyy", '.', ','};
};

Settings& settings() {
  static Settings s;
  return s;
}

// A negative value only reads the slot. For example, SetDecimal(-1) returns the current 2 and
// leaves it unchanged, while SetDecimal(4) returns 2 and stores 4.
int32_t exchange_setting(int32_t& slot, int32_t value) {
  const int32_t previous = slot;
  if (value >= 0) slot = value;
  return previous;
}

// The text of a finite number with `decimals` places, '.' as the point.
std::string plain_number(double value, int32_t decimals) {
  // The first call, with a null buffer, only measures the text; the second writes it into a buffer
  // one byte larger, so the terminator fits.
  const int n = std::snprintf(nullptr, 0, "%.*f", decimals, value);
  if (n <= 0) return "0";
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
  text.resize(static_cast<std::size_t>(n));
  // A value that shows as zero shows no sign.
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  // For example, -0.001 at 2 places prints "-0.00" and is returned as "0.00".
  return text;
}

// A long is shown with no decimals, and a float uses its own decimals clamped to 0..340. The
// integer width includes the sign, so with digits 10 the text "-1234567890" has width 11 and
// becomes 13 stars once 2 places are added.
std::string number_text(const RtUsual& number) {
  const Settings& s = settings();
  int32_t places = 0;
  std::string text;
  if (number.tag == RT_TAG_LONG) {
    text = std::to_string(number.v.l);
  } else {
    places = std::clamp(number.decimals, 0, kMaxShownDecimals);
    // A non-finite value always gives stars, even when digit_fixed is off.
    if (!std::isfinite(number.v.f)) {
      // Nothing sensible fits: show the overflow marker of the field width.
      const int32_t width = s.digits + (places > 0 ? places + 1 : 0);
      return std::string(static_cast<std::size_t>(std::max(width, 1)), '*');
    }
    text = plain_number(number.v.f, places);
  }
  const std::size_t point = text.find('.');
  const std::size_t integer_width = point == std::string::npos ? text.size() : point;
  if (s.digit_fixed != 0 && integer_width > static_cast<std::size_t>(s.digits)) {
    const int32_t width = s.digits + (places > 0 ? places + 1 : 0);
    return std::string(static_cast<std::size_t>(std::max(width, 1)), '*');
  }
  // The separator is swapped in only after the width check. No thousands separator is ever
  // inserted.
  if (point != std::string::npos) text[point] = s.intl.decimal_sep;
  return text;
}

}  // namespace

namespace udfrt {
char decimal_separator() noexcept { return settings().intl.decimal_sep; }
}  // namespace udfrt

extern "C" {

int32_t SetDecimal(int32_t places) { return exchange_setting(settings().decimals, places); }
int32_t SetDigit(int32_t digits) { return exchange_setting(settings().digits, digits); }
// A negative value passes through as a query, and any other nonzero value is stored as 1.
int32_t SetDigitFixed(int32_t on) {
  return exchange_setting(settings().digit_fixed, on < 0 ? on : (on != 0 ? 1 : 0));
}
int32_t SetAnsi(int32_t on) {
  return exchange_setting(settings().ansi, on < 0 ? on : (on != 0 ? 1 : 0));
}

void rt_intl_get(RtIntl* out) {
  if (out != nullptr) *out = settings().intl;
}

void rt_intl_set(const RtIntl* in) {
  if (in == nullptr) return;
  RtIntl copy = *in;
  // Terminating the last byte keeps a caller's unterminated date_format from running past the
  // field.
  copy.date_format[sizeof copy.date_format - 1] = '\0';
  settings().intl = copy;
}

int rt_intl_from_os(void) {
  // The locale is read into a copy, so a failure leaves the current settings untouched.
  RtIntl next = settings().intl;
  if (udfrt::os::intl_from_user_locale(next) != 0) return -1;
  settings().intl = next;
  return 0;
}

// A missing value or a non-number gives the empty string, and a throw while building the text
// gives NIL.
RtUsual NTrim(const RtUsual* number) {
  if (number == nullptr || (number->tag != RT_TAG_LONG && number->tag != RT_TAG_FLOAT)) {
    return rt_string(nullptr, 0);
  }
  return udfrt::guarded([&] { return udfrt::make_string(number_text(*number)); },
                        [] { return RtUsual{}; });
}

}  // extern "C"
