// A file read through a few cached blocks: DBV memos are met in about the
// order they were written, so most memos cost no system call of their own,
// and memory stays a few blocks whatever the file's size.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "dbf/reader.hpp"

namespace udfdll {

class CachedSource : public dbf::Source {
 public:
  CachedSource(dbf::Source& file, uint64_t size) : file_(file), size_(size) {}
  int64_t read_at(uint64_t offset, void* to, std::size_t n) override;

 private:
  static constexpr std::size_t kBlockBytes = 256 * 1024;
  static constexpr std::size_t kBlocks = 4;
  struct Block {
    uint64_t at = UINT64_MAX;
    std::vector<uint8_t> bytes;
    uint64_t used = 0;  // for the least recently used
  };
  const Block* block_at(uint64_t start);
  dbf::Source& file_;
  uint64_t size_;
  std::array<Block, kBlocks> blocks_{};
  uint64_t clock_ = 0;
};

}  // namespace udfdll
