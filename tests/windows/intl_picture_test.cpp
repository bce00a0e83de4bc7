// Windows' short date patterns as the runtime's date pictures: pure, so
// checked on every target, not only where a Windows locale can be read.
#include <gtest/gtest.h>

#include "intl_win32.hpp"

namespace {

TEST(WindowsDatePicture, FieldsBecomePictureLettersAndTextStays) {
  const struct {
    const char* pattern;
    const char* picture;  // nullptr: refused
  } cases[] = {
      {"M/d/yyyy", "mm/dd/yyyy"},    // en-US
      {"dd.MM.yyyy", "dd.mm.yyyy"},  // de-DE
      {"dd/MM/yy", "dd/mm/yy"},
      {"yyyy-MM-dd", "yyyy-mm-dd"},
      {"y.M.d", "yy.mm.dd"},
      {"d'-'MM'-'yyyy", "dd-mm-yyyy"},
      {"dd''MM''yy", "dd'mm'yy"},      // '' is one quote
      {"ddd, MMMM d, yyyy", nullptr},  // weekday and month names
      {"dd-MMM-yy", nullptr},
      {"gg yyyy/MM/dd", nullptr},  // era
      {"dd/MM/yyyy 'x", nullptr},  // unterminated quote
      {"", nullptr},
      {"'date'", nullptr},            // no field at all
      {"yyyy.MM.dd.yyyy.", nullptr},  // 16 characters: longer than 15
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    const auto picture = udfrt::date_picture_from_windows(c.pattern, 15);
    if (c.picture == nullptr) {
      EXPECT_FALSE(picture.has_value()) << *picture;
    } else {
      ASSERT_TRUE(picture.has_value());
      EXPECT_EQ(*picture, c.picture);
    }
  }
}

}  // namespace
