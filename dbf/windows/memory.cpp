// Blocks from the heap: large pages on Windows need a privilege that a
// user's program does not hold.
#include "dbf/os.hpp"

namespace dbf::os {

std::size_t preferred_block_bytes() { return std::size_t{1} << 17; }

char* map_block(std::size_t /*bytes*/, std::size_t& mapped) {
  mapped = 0;
  return nullptr;
}

void unmap_block(char* /*data*/, std::size_t /*mapped*/) noexcept {}

}  // namespace dbf::os
