// Blocks from the heap: large pages on Windows need a privilege that a
// user's program does not hold.
#include "dbf/block.hpp"

namespace dbf {

std::size_t Block::preferred_bytes() { return std::size_t{1} << 17; }

Block::Block(std::size_t bytes) : data_(new char[bytes]), size_(bytes) {}

void Block::release() noexcept {
  delete[] data_;  // never mapped here: mapped_ stays 0
  data_ = nullptr;
}

}  // namespace dbf
