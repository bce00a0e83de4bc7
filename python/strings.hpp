// Python strings from a table's text, the cheapest way the C API allows:
// for code pages of one byte a character, the string is allocated once at
// its widest character and filled from a table of code points; ASCII is a
// plain copy. Other code pages go through UTF-8.
#pragma once

#include <Python.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "dbf/codepage.hpp"

namespace udfdll {

class StringMaker {
 public:
  // `decoder` null keeps the bytes: bytes objects.
  explicit StringMaker(const dbf::TextDecoder* decoder);
  // A new reference, or null with a Python error set.
  PyObject* make(std::string_view bytes);
  // How many values held bytes the code page lacks.
  [[nodiscard]] uint64_t lacking() const { return lacking_; }

 private:
  PyObject* by_table(std::string_view bytes);
  const dbf::TextDecoder* decoder_;
  bool by_byte_ = false;
  std::array<uint32_t, 256> code_points_{};
  std::string utf8_;
  uint64_t lacking_ = 0;
};

}  // namespace udfdll
