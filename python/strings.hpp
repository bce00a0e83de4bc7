// Python strings from a table's text, the cheapest way the C API allows:
// for code pages of one byte a character, the string is allocated once at
// its widest character and filled from a table of code points; ASCII is a
// plain copy. Other code pages go through UTF-8. Values met again (cities,
// codes, names) share the string made for them last time: strings are
// immutable, and a table's text repeats.
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dbf/codepage.hpp"

namespace udfdll {

class StringMaker {
 public:
  // `decoder` null keeps the bytes: bytes objects.
  explicit StringMaker(const dbf::TextDecoder* decoder);
  // A new reference, or null with a Python error set.
  PyObject* make(std::string_view bytes);
  // How many values held bytes the code page lacks: since the last take.
  [[nodiscard]] uint64_t lacking() const { return lacking_; }
  uint64_t take_lacking() { return std::exchange(lacking_, 0); }

 private:
  PyObject* fresh(std::string_view bytes, bool& lacks);
  PyObject* by_table(std::string_view bytes, bool& lacks);
  struct Slot {
    std::string bytes;
    pybind11::object made;
    bool lacks = false;
  };
  static constexpr std::size_t kSlots = 4096;  // a power of two
  static constexpr std::size_t kLongest = 64;  // bytes of a value kept
  // Values that rarely repeat (names, keys) gain nothing from the cache and
  // pay for it: a hash, a compare, and letting go of a string made long
  // ago, out of the processor's cache. It is judged on a window of values;
  // one that finds too few met again turns it off for a stretch, after
  // which it is judged again.
  static constexpr uint32_t kWindow = 8192;
  static constexpr uint32_t kFewHits = kWindow / 16;
  static constexpr uint32_t kOffFor = 16 * kWindow;
  PyObject* cached(std::string_view bytes);
  uint32_t seen_ = 0;  // values in this window, or (while off) left to pass
  uint32_t hits_ = 0;
  bool off_ = false;
  std::vector<Slot> cache_ = std::vector<Slot>(kSlots);
  const dbf::TextDecoder* decoder_;
  bool by_byte_ = false;
  std::array<uint32_t, 256> code_points_{};
  std::string utf8_;
  uint64_t lacking_ = 0;
};

}  // namespace udfdll
