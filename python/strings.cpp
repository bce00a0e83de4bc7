/*
 * Turns field bytes into new Python references: str, or bytes when there is no decoder or the
 * decoder is raw. make sends values of at most 64 bytes through cached, a direct-mapped cache of
 * 4096 slots, unless the cache has been switched off for a stretch. fresh builds each string:
 * ASCII is copied straight in, code pages of one byte a character go through by_table, and other
 * code pages go through UTF-8. lacking_ counts values that hold bytes the code page lacks, and
 * cache hits count as well.
 */
#include "python/strings.hpp"

#include <algorithm>
#include <cstring>
#include <functional>

namespace udfdll {
namespace {

// n is the length of the byte's UTF-8 sequence. For example, C3 A9 gives (0x03 << 6) | 0x29, which
// is 0xE9.
uint32_t first_code_point(const char* s, std::size_t n) {
  const auto b = [s](std::size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(s[i])); };
  if (n == 1) return b(0);
  if (n == 2) return (b(0) & 0x1FU) << 6 | (b(1) & 0x3FU);
  if (n == 3) return (b(0) & 0x0FU) << 12 | (b(1) & 0x3FU) << 6 | (b(2) & 0x3FU);
  return (b(0) & 0x07U) << 18 | (b(1) & 0x3FU) << 12 | (b(2) & 0x3FU) << 6 | (b(3) & 0x3FU);
}

bool all_ascii(std::string_view s) {
  std::size_t i = 0;
  uint64_t high = 0;
  // Eight bytes are ORed in at a time. Any byte with its high bit set leaves that bit in high, and
  // the mask tests the high bit of each byte.
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w = 0;
    std::memcpy(&w, s.data() + i, 8);
    high |= w;
  }
  for (; i < s.size(); ++i) high |= static_cast<uint8_t>(s[i]);
  return (high & 0x8080808080808080ULL) == 0;
}

}  // namespace

StringMaker::StringMaker(const dbf::TextDecoder* decoder) : decoder_(decoder) {
  // Only decoders that map each byte on its own get the table. For any other decoder, by_byte_
  // stays false.
  if (decoder_ == nullptr || !decoder_->byte_by_byte()) return;
  by_byte_ = true;
  for (int b = 0; b < 256; ++b) {
    const auto u = static_cast<uint8_t>(b);
    code_points_[u] = first_code_point(decoder_->mapped(u), decoder_->mapped_length(u));
  }
}

PyObject* StringMaker::make(std::string_view bytes) {
  if (decoder_ == nullptr || decoder_->is_raw()) {
    return PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
  }
  // While the cache is off, seen_ counts down the 131072 values of kOffFor, and then the cache is
  // judged afresh.
  if (off_ && --seen_ == 0) off_ = false;  // judged again from here
  if (bytes.size() <= kLongest && !off_) return cached(bytes);
  bool lacks = false;
  PyObject* s = fresh(bytes, lacks);
  if (lacks) ++lacking_;
  return s;
}

PyObject* StringMaker::cached(std::string_view bytes) {
  // Because kSlots is a power of two, the slot is the hash's low 12 bits. A collision overwrites
  // the slot and releases the string it held.
  Slot& slot = cache_[std::hash<std::string_view>{}(bytes) & (kSlots - 1)];
  const bool hit = slot.made && slot.bytes == bytes;
  if (!hit) {
    bool lacks = false;
    PyObject* s = fresh(bytes, lacks);
    // If making the string fails, the slot keeps its previous value.
    if (s == nullptr) return nullptr;
    slot.made = pybind11::reinterpret_steal<pybind11::object>(s);
    slot.bytes.assign(bytes);
    slot.lacks = lacks;
  }
  hits_ += hit ? 1 : 0;
  // At the end of every window of 8192 values, fewer than 512 hits turns the cache off.
  if (++seen_ == kWindow) {
    off_ = hits_ < kFewHits;
    seen_ = off_ ? kOffFor : 0;
    hits_ = 0;
  }
  // Because the flag is stored with the slot, a hit counts as lacking exactly as the first make of
  // that value did.
  if (slot.lacks) ++lacking_;
  // The caller gets its own reference, and the slot keeps the one it holds.
  return pybind11::object(slot.made).release().ptr();
}

PyObject* StringMaker::fresh(std::string_view bytes, bool& lacks) {
  if (all_ascii(bytes)) {
    // A maximum character of 127 makes a compact one-byte string, so the bytes are copied straight
    // in.
    PyObject* s = PyUnicode_New(static_cast<Py_ssize_t>(bytes.size()), 127);
    if (s != nullptr) std::memcpy(PyUnicode_DATA(s), bytes.data(), bytes.size());
    return s;
  }
  if (by_byte_) return by_table(bytes, lacks);
  utf8_.clear();
  // A positive count from append marks the value as holding bytes the code page lacks.
  lacks = decoder_->append(bytes, utf8_) > 0;
  return PyUnicode_DecodeUTF8(utf8_.data(), static_cast<Py_ssize_t>(utf8_.size()), "replace");
}

// One pass for the widest character, one to write: no UTF-8 in between.
PyObject* StringMaker::by_table(std::string_view bytes, bool& lacks) {
  uint32_t widest = 0;
  for (const char c : bytes) {
    const auto u = static_cast<uint8_t>(c);
    widest = std::max(widest, code_points_[u]);
    lacks = lacks || decoder_->lacks(u);
  }
  const auto n = static_cast<Py_ssize_t>(bytes.size());
  // The widest code point decides the string's kind: below 256 one byte a character, below 65536
  // two, and four otherwise.
  PyObject* s = PyUnicode_New(n, static_cast<Py_UCS4>(widest));
  if (s == nullptr) return nullptr;
  if (PyUnicode_KIND(s) == PyUnicode_1BYTE_KIND) {  // Latin-1: a byte a character
    auto* out = static_cast<uint8_t*>(PyUnicode_DATA(s));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      out[i] = static_cast<uint8_t>(code_points_[static_cast<uint8_t>(bytes[i])]);
    }
    return s;
  }
  const int kind = PyUnicode_KIND(s);
  void* data = PyUnicode_DATA(s);
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyUnicode_WRITE(kind, data, i,
                    code_points_[static_cast<uint8_t>(bytes[static_cast<std::size_t>(i)])]);
  }
  return s;
}

}  // namespace udfdll
