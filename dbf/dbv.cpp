#include "dbf/dbv.hpp"

namespace dbf::dbv {
namespace {

// A file held in memory, read through the interface of locate_memo.
class Bytes {
 public:
  explicit Bytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  [[nodiscard]] int64_t size() const { return static_cast<int64_t>(bytes_.size()); }
  uint32_t read(void* to, uint32_t count, int64_t at) const {
    const auto from = static_cast<std::size_t>(at);
    const std::size_t n =
        from < bytes_.size() ? std::min<std::size_t>(count, bytes_.size() - from) : 0;
    if (n > 0) std::memcpy(to, bytes_.data() + from, n);
    return static_cast<uint32_t>(n);
  }

 private:
  std::span<const uint8_t> bytes_;
};

}  // namespace

int32_t pointer_offset(std::string_view stored) noexcept {
  unsigned char p[kPointerBytes] = {};
  std::copy_n(stored.begin(), std::min(stored.size(), kPointerBytes), p);
  uint32_t offset = 0;
  // Only bytes 1-4 make the offset; byte 5 and the top bits of byte 6 are
  // carried in the pointer but never used.
  for (int k = 0; k < 4; ++k) {
    const uint32_t byte = (p[k] & 0x7Fu) | (((p[5] >> k) & 1u) << 7);
    offset |= byte << (8 * k);
  }
  return static_cast<int32_t>(offset);
}

std::string pointer_bytes(int32_t offset) {
  const auto u = static_cast<uint32_t>(offset);
  std::string p(kPointerBytes, '\0');
  uint8_t top = 0;
  for (int k = 0; k < 4; ++k) {
    const auto b = static_cast<uint8_t>((u >> (8 * k)) & 0xFF);
    p[static_cast<std::size_t>(k)] = static_cast<char>(b & 0x7F);
    top = static_cast<uint8_t>(top | ((b >> 7) << k));
  }
  p[5] = static_cast<char>(top);
  return p;
}

bool is_blank(std::string_view value) noexcept {
  return std::all_of(value.begin(), value.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

bool memo_text(std::span<const uint8_t> file, int32_t offset, std::string& out) {
  Bytes bytes(file);
  unsigned char peek[kPeekBytes];
  MemoBlock block{};
  if (!locate_memo(bytes, offset, peek, block)) return false;
  out.resize(block.length);
  read_memo(bytes, block, peek, out.data());
  return true;
}

}  // namespace dbf::dbv
