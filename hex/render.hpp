// How a value is stored, as hex digits or a bit string, without the runtime.
//   whole_pattern(-1)          -> {0xFFFF, 16}      render: "FFFF" / "1111111111111111"
//   float_pattern(1.5, 1)      -> {0x3FC00000, 32}  render: "3FC00000"
//   float_pattern(1e39, 0)     -> 64-bit pattern 48078287F49C4A1D
//   float_pattern(1.75e308, 0) -> {0, 0}            render: ""
// Callers size their buffer with rendered_size() and render() fills it, so a
// result is written in place with no intermediate text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace udf::hex {

// The low `width` bits of `bits` are shown; width is 0 (nothing to show), 8,
// 16, 32 or 64.
struct Pattern {
  uint64_t bits = 0;
  uint32_t width = 0;
  friend constexpr bool operator==(const Pattern&, const Pattern&) = default;
};

// A whole number in -2147483648..4294967295 in the narrowest width its range
// class gives it (classes are tried in this order):
//   -128..255 -> 8 bits (16 when negative), -32768..32767 -> 16,
//   0..65535 -> 16, -2147483648..2147483647 -> 32, 0..4294967295 -> 32.
// Negative values are two's complement.
constexpr Pattern whole_pattern(int64_t v) noexcept {
  const auto word = static_cast<uint32_t>(v);
  if (v >= -128 && v <= 255) return v < 0 ? Pattern{word & 0xFFFFu, 16} : Pattern{word, 8};
  if (v >= -32768 && v <= 65535) return {word & 0xFFFFu, 16};
  return {word, 32};
}

// Largest magnitudes of the two floating classes: 3.4e38 rounded to the
// nearest float (pattern 7F7FC99E), and the double nearest 1.7e308.
inline constexpr double kSingleBound = static_cast<double>(3.4e38F);
inline constexpr double kDoubleBound = 1.7e308;

// A FLOAT carrying `decimals` places. With no places and a value within
// -2147483648..4294967295 it is whole (classed by its value, any fraction
// dropped toward zero, so -0.5 shows as 0 does); any other is shown as its
// binary32 pattern when within +-kSingleBound, as binary64 within
// +-kDoubleBound, and not at all beyond (so also for +-inf). NaN lies in no
// class: nothing.
Pattern float_pattern(double value, int32_t decimals) noexcept;

constexpr std::size_t rendered_size(Pattern p, bool hexa) noexcept {
  return hexa ? p.width / 4 : p.width;
}

// Writes rendered_size(p, hexa) characters: upper-case hex digits, or "0"/"1"
// most significant bit first.
void render(Pattern p, bool hexa, char* out) noexcept;

// A byte string shown byte by byte: 2 hex digits or 8 bits per byte. The
// output holds 2 * in.size() or 8 * in.size() characters.
void bytes_to_hex(std::string_view in, char* out) noexcept;
void bytes_to_bits(std::string_view in, char* out) noexcept;

}  // namespace udf::hex
