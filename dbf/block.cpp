// What blocks share on every system; each system's file makes and frees
// them (block_posix.cpp, block_win32.cpp).
#include "dbf/block.hpp"

#include <utility>

namespace dbf {

Block::Block(Block&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

Block& Block::operator=(Block&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

Block::~Block() { release(); }

}  // namespace dbf
