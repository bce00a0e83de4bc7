// Blocks come mapped from the system where it maps huge pages on request
// (os::map_block), else from the heap.
#include "dbf/block.hpp"

#include <utility>

#include "dbf/os.hpp"

namespace dbf {

std::size_t Block::preferred_bytes() { return os::preferred_block_bytes(); }

Block::Block(std::size_t bytes) : size_(bytes) {
  data_ = os::map_block(bytes, mapped_);
  if (data_ == nullptr) data_ = new char[bytes];
}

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

void Block::release() noexcept {
  if (mapped_ > 0) {
    os::unmap_block(data_, mapped_);
  } else {
    delete[] data_;
  }
  data_ = nullptr;
  mapped_ = 0;
}

}  // namespace dbf
