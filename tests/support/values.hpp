// Runtime values in test assertions.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "udf/runtime.h"

namespace udf::test {

// The bytes of a STRING value that the test owns; the value is freed here.
// Any other tag fails the test and reads as "<tag N>".
inline std::string text(RtUsual v) {
  EXPECT_EQ(v.tag, RT_TAG_STRING);
  std::string s = v.tag == RT_TAG_STRING
                      ? std::string(v.v.s.ptr == nullptr ? "" : v.v.s.ptr, v.v.s.len)
                      : "<tag " + std::to_string(v.tag) + ">";
  rt_clear(&v);
  return s;
}

}  // namespace udf::test
