#include "python/cached_source.hpp"

#include <algorithm>
#include <cstring>

namespace udfdll {

const CachedSource::Block* CachedSource::block_at(uint64_t start) {
  ++clock_;
  for (Block& b : blocks_) {
    if (b.at == start) {
      b.used = clock_;
      return &b;
    }
  }
  Block& b = *std::min_element(blocks_.begin(), blocks_.end(),
                               [](const Block& x, const Block& y) { return x.used < y.used; });
  b.bytes.resize(static_cast<std::size_t>(std::min<uint64_t>(kBlockBytes, size_ - start)));
  const int64_t got = file_.read_at(start, b.bytes.data(), b.bytes.size());
  if (got < 0) {
    b.at = UINT64_MAX;
    return nullptr;
  }
  b.bytes.resize(static_cast<std::size_t>(got));
  b.at = start;
  b.used = clock_;
  return &b;
}

int64_t CachedSource::read_at(uint64_t offset, void* to, std::size_t n) {
  if (n > kBlockBytes) return file_.read_at(offset, to, n);  // a large memo: read it whole
  auto* out = static_cast<uint8_t*>(to);
  std::size_t done = 0;
  while (done < n && offset + done < size_) {
    const uint64_t at = offset + done;
    const Block* b = block_at(at - at % kBlockBytes);
    if (b == nullptr) return -1;
    const uint64_t inside = at - b->at;
    if (inside >= b->bytes.size()) break;
    const std::size_t take = std::min<std::size_t>(n - done, b->bytes.size() - inside);
    std::memcpy(out + done, b->bytes.data() + inside, take);
    done += take;
  }
  return static_cast<int64_t>(done);
}

}  // namespace udfdll
