/*
 * Tests the runtime's global number and locale settings. Each Set function both queries and
 * changes a value, and NTrim formats numbers under the digit, fixed-width and separator settings.
 * The intl record can be read, written and filled from the host locale. These settings are shared
 * process state, so every test saves what it changes and puts it back; the defaults the tests
 * expect hold only if earlier tests did the same. The last test covers the helpers that turn a
 * strftime date format into a date picture and pick a separator byte.
 */
#include <cstdlib>
#include <cstring>
#include <limits>

#include "intl_format.hpp"
#include "support.hpp"

namespace {

using rttest::Owned;
using rttest::str;

// One setter under test, with the value it starts at, the value it is given, and what a query
// returns afterwards, which may differ from the value given.
struct Setter {
  const char* name;
  int32_t (*set)(int32_t);
  int32_t initial;
  int32_t next;
  int32_t reads_back;
};

// -1 only queries. SetDigitFixed given 7 reads back as 1, and passing back the first return value
// restores the starting state.
TEST(Settings, SettersGiveThePreviousValueAndNegativeOnlyQueries) {
  const Setter setters[] = {
      {"SetDecimal", &SetDecimal, 2, 5, 5},
      {"SetDigit", &SetDigit, 10, 100, 100},
      {"SetDigitFixed", &SetDigitFixed, 0, 7, 1},
      {"SetAnsi", &SetAnsi, 0, 1, 1},
  };
  for (const Setter& s : setters) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.set(-1), s.initial);
    EXPECT_EQ(s.set(s.next), s.initial);
    EXPECT_EQ(s.set(-1), s.reads_back);
    // Passing back what the setter gave restores it.
    EXPECT_EQ(s.set(s.initial), s.reads_back);
    EXPECT_EQ(s.set(-1), s.initial);
  }
}

// digits and fixed are handed to SetDigit and SetDigitFixed for this case only.
struct NTrimCase {
  const char* name;
  RtUsual number;
  int32_t digits;
  int32_t fixed;
  const char* text;
};

// Worked numbers with fixed width 5: 123456 and -12345 each need 6 characters and show as five
// stars. 123456.5 with one decimal fills 5 + 1 + 1 = 7 stars. A value that is not a number gives
// an empty string.
TEST(Settings, NTrimShowsTheDecimalsCarriedWithoutBlanks) {
  const NTrimCase cases[] = {
      {"long", rt_long(-2147483647 - 1), 10, 0, "-2147483648"},
      {"long zero", rt_long(0), 10, 0, "0"},
      {"float no decimals rounds", rt_float(2.5, 0), 10, 0, "2"},
      {"float keeps its places", rt_float(2.0, 1), 10, 0, "2.0"},
      {"float two places", rt_float(-1234.5, 2), 10, 0, "-1234.50"},
      {"negative zero shows no sign", rt_float(-0.001, 2), 10, 0, "0.00"},
      {"large float not fixed", rt_float(4294967295.0, 0), 5, 0, "4294967295"},
      {"fixed: fits", rt_long(12345), 5, 1, "12345"},
      {"fixed: long too wide", rt_long(123456), 5, 1, "*****"},
      {"fixed: sign counts", rt_long(-12345), 5, 1, "*****"},
      {"fixed: float too wide", rt_float(123456.5, 1), 5, 1, "*******"},
      {"fixed at 100", rt_float(5000000000.0, 0), 100, 1, "5000000000"},
      {"infinity", rt_float(std::numeric_limits<double>::infinity(), 0), 3, 0, "***"},
      {"not a number type", rt_logic(1), 10, 0, ""},
  };
  for (const NTrimCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each setter returns the previous value, which is put back right after NTrim so that every
    // case starts from the same settings.
    const int32_t digits = SetDigit(c.digits);
    const int32_t fixed = SetDigitFixed(c.fixed);
    Owned text(NTrim(&c.number));
    SetDigit(digits);
    SetDigitFixed(fixed);
    EXPECT_EQ(text->tag, RT_TAG_STRING);
    EXPECT_EQ(str(*text), c.text);
  }
  // A null argument still yields a STRING value.
  Owned none(NTrim(nullptr));
  EXPECT_EQ(none->tag, RT_TAG_STRING);
}

TEST(Settings, NTrimUsesTheDecimalSeparator) {
  RtIntl saved{};
  rt_intl_get(&saved);
  RtIntl comma = saved;
  comma.decimal_sep = ',';
  // The saved record goes back right after NTrim so that later tests see the usual separator.
  rt_intl_set(&comma);
  const RtUsual f = rt_float(3.25, 2);
  Owned text(NTrim(&f));
  rt_intl_set(&saved);
  EXPECT_EQ(str(*text), "3,25");
}

// The aggregate's fields are date format, decimal separator and thousands separator. The defaults
// checked here hold only while no earlier test has left the record changed.
TEST(Settings, IntlRoundTripAndDefaults) {
  RtIntl saved{};
  rt_intl_get(&saved);
  EXPECT_STREQ(saved.date_format, "mm/dd/yyyy");
  EXPECT_EQ(saved.decimal_sep, '.');
  EXPECT_EQ(saved.thousands_sep, ',');
  RtIntl other{"dd.mm.yyyy", ',', '.'};
  rt_intl_set(&other);
  RtIntl back{};
  rt_intl_get(&back);
  EXPECT_STREQ(back.date_format, "dd.mm.yyyy");
  EXPECT_EQ(back.decimal_sep, ',');
  EXPECT_EQ(back.thousands_sep, '.');
  rt_intl_set(&saved);
}

#if !defined(_WIN32)
// Windows reads the user's locale from the system, not from LC_ALL; the
// conversion of its date patterns is checked by tests/windows.

// The environment decides which locale "the current user's" is.
class EnvLocale {
 public:
  // Remembers whether LC_ALL was set, and its value, so the destructor can restore it or unset it.
  explicit EnvLocale(const char* value) {
    if (const char* old = std::getenv("LC_ALL")) saved_ = old, had_ = true;
    ::setenv("LC_ALL", value, 1);
  }
  EnvLocale(const EnvLocale&) = delete;
  EnvLocale& operator=(const EnvLocale&) = delete;
  ~EnvLocale() {
    if (had_) {
      ::setenv("LC_ALL", saved_.c_str(), 1);
    } else {
      ::unsetenv("LC_ALL");
    }
  }

 private:
  std::string saved_;
  bool had_ = false;
};

// Setting marked first shows which fields rt_intl_from_os overwrites and which it leaves.
TEST(Settings, IntlFromOsReadsTheUsersLocale) {
  RtIntl saved{};
  rt_intl_get(&saved);
  RtIntl marked{"dd.mm.yyyy", ',', '.'};
  rt_intl_set(&marked);
  {
    EnvLocale c("C");
    ASSERT_EQ(rt_intl_from_os(), 0);
  }
  RtIntl read{};
  rt_intl_get(&read);
  EXPECT_STREQ(read.date_format, "mm/dd/yy");  // the C locale's %m/%d/%y
  EXPECT_EQ(read.decimal_sep, '.');
  EXPECT_EQ(read.thousands_sep, '.');  // C has none: the setting stays

  rt_intl_set(&marked);
  {
    EnvLocale bogus("xx_XX.NOPE");
    // An unknown locale returns nonzero and changes nothing, so the marked values read back.
    EXPECT_NE(rt_intl_from_os(), 0);
  }
  rt_intl_get(&read);
  EXPECT_STREQ(read.date_format, "dd.mm.yyyy");
  EXPECT_EQ(read.decimal_sep, ',');
  rt_intl_set(&saved);
}

#endif

// Worked number: %Y.%m.%d.%Y.%Y would give yyyy.mm.dd.yyyy.yyyy, 20 characters, over the limit of
// 15. So it is refused, just like formats with month names, weekdays or times.
TEST(Settings, DatePictureFromStrftime) {
  struct Case {
    const char* fmt;
    const char* picture;  // nullptr: refused
  };
  const Case cases[] = {
      {"%m/%d/%y", "mm/dd/yy"},
      {"%d.%m.%Y", "dd.mm.yyyy"},
      {"%Y-%m-%d", "yyyy-mm-dd"},
      {"%F", "yyyy-mm-dd"},
      {"%D", "mm/dd/yy"},
      {"%e/%m/%Y", "dd/mm/yyyy"},
      {"%Ey/%m/%d", "yy/mm/dd"},
      {"%d %B %Y", nullptr},
      {"%a %d", nullptr},
      {"%Y-%m-%d %H:%M", nullptr},
      {"%", nullptr},
      {"", nullptr},
      {"%Y.%m.%d.%Y.%Y", nullptr},  // longer than the 15 characters it must fit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fmt);
    const auto picture = udfrt::date_picture_from_strftime(c.fmt, 15);
    if (c.picture == nullptr) {
      // The streamed picture is evaluated only when the expectation fails, that is, when a value
      // is present.
      EXPECT_FALSE(picture.has_value()) << *picture;
    } else {
      ASSERT_TRUE(picture.has_value());
      EXPECT_EQ(*picture, c.picture);
    }
  }
  // An empty separator falls back to the given default, a single byte is used as is, and the
  // three-byte sequence gives a blank.
  EXPECT_EQ(udfrt::separator_byte("", ','), ',');
  EXPECT_EQ(udfrt::separator_byte(".", ','), '.');
  EXPECT_EQ(udfrt::separator_byte("\xE2\x80\xAF", ','), ' ');
}

}  // namespace
