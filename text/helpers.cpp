#include "text/helpers.hpp"

#include <algorithm>

#include "runtime/rt.hpp"

namespace udf::text {

std::string insert_underscore(std::string_view text) {
  std::string out(udf::rt::trim_spaces(text));
  std::replace(out.begin(), out.end(), ' ', '_');
  return out;
}

}  // namespace udf::text
