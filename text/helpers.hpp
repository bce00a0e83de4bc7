// Text helpers.
//   InsertUnderscore("  a  b ")  -> "a__b"
//   InsertUnderscore("a\tb")     -> "a\tb"   (only spaces are replaced)
//   dummy(1, 2, 3)               -> 1
#pragma once

#include <string>
#include <string_view>

namespace udf::text {

// Only the space (32) is trimmed and replaced: tabs and line ends are text.
std::string insert_underscore(std::string_view text);

}  // namespace udf::text
