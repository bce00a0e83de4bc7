// Memory for the large blocks that whole-table commands read records into
// and gather text in. Fresh memory costs a page fault on each first touch,
// and faults are dear on virtual machines (about 12 us a 4 KiB page on ours,
// a third of a millisecond a block of 128 KiB): where the system gives
// huge pages on request, blocks come from them, one fault for 2 MiB, and
// are made larger, so that a run needs fewer system calls too.
#pragma once

#include <cstddef>

namespace dbf {

class Block {
 public:
  Block() = default;  // none yet
  // At least `bytes`, uninitialised.
  explicit Block(std::size_t bytes);
  Block(Block&& other) noexcept;
  Block& operator=(Block&& other) noexcept;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block();

  [[nodiscard]] char* data() const { return data_; }
  [[nodiscard]] std::size_t size() const { return size_; }

  // How large to make a block: 1 MiB where huge pages serve, else 128 KiB.
  static std::size_t preferred_bytes();

 private:
  void release() noexcept;
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // bytes mapped at data_; 0 when from the heap
};

}  // namespace dbf
