#include "hex/render.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "hex/digits.hpp"

namespace udf::hex {
namespace {

// One row per byte value: its two hex digits, and its eight bit characters.
// Copying whole rows keeps the string paths at a few cycles per byte.
using HexRow = std::array<char, 2>;
using BitRow = std::array<char, 8>;

constexpr auto kHexRows = [] {
  std::array<HexRow, 256> t{};
  for (std::size_t b = 0; b < t.size(); ++b) t[b] = {kDigits[b >> 4], kDigits[b & 0x0F]};
  return t;
}();

constexpr auto kBitRows = [] {
  std::array<BitRow, 256> t{};
  for (std::size_t b = 0; b < t.size(); ++b) {
    for (std::size_t i = 0; i < 8; ++i) t[b][i] = ((b >> (7 - i)) & 1U) != 0 ? '1' : '0';
  }
  return t;
}();

// The whole-number classes for a FLOAT shown without decimals. The class
// follows the value itself; the word drops any fraction toward zero, and
// its sign is the one shown: 255.5 is a 16-bit 00FF, -1.5 a negative byte
// (FFFF), and -0.5 becomes the word 0 and shows as 0 does, 00.
Pattern whole_float_pattern(double v) noexcept {
  const auto whole = static_cast<int64_t>(v);
  const auto word = static_cast<uint32_t>(whole);
  if (v >= -128.0 && v <= 255.0) return whole < 0 ? Pattern{word & 0xFFFFU, 16} : Pattern{word, 8};
  if (v >= -32768.0 && v <= 65535.0) return {word & 0xFFFFU, 16};
  return {word, 32};
}

}  // namespace

Pattern float_pattern(double value, int32_t decimals) noexcept {
  if (std::isnan(value)) return {};
  // Only decimal places make a point in the display text; a negative count
  // (unresolved) shows none either.
  if (decimals <= 0 && value >= -2147483648.0 && value <= 4294967295.0) {
    return whole_float_pattern(value);
  }
  if (value >= -kSingleBound && value <= kSingleBound) {
    return {std::bit_cast<uint32_t>(static_cast<float>(value)), 32};
  }
  if (value >= -kDoubleBound && value <= kDoubleBound) return {std::bit_cast<uint64_t>(value), 64};
  return {};
}

void render(Pattern p, bool hexa, char* out) noexcept {
  for (uint32_t shift = p.width; shift != 0; shift -= 8) {
    const auto byte = static_cast<uint8_t>(p.bits >> (shift - 8));
    if (hexa) {
      std::memcpy(out, kHexRows[byte].data(), 2);
      out += 2;
    } else {
      std::memcpy(out, kBitRows[byte].data(), 8);
      out += 8;
    }
  }
}

void bytes_to_hex(std::string_view in, char* out) noexcept {
  for (const char c : in) {
    std::memcpy(out, kHexRows[static_cast<uint8_t>(c)].data(), 2);
    out += 2;
  }
}

void bytes_to_bits(std::string_view in, char* out) noexcept {
  for (const char c : in) {
    std::memcpy(out, kBitRows[static_cast<uint8_t>(c)].data(), 8);
    out += 8;
  }
}

}  // namespace udf::hex
