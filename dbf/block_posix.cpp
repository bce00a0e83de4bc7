// Blocks from huge pages where the kernel hands them out on request
// (transparent huge pages set to "always" or "madvise").
#include <sys/mman.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "dbf/block.hpp"

namespace dbf {
namespace {

constexpr std::size_t kHuge = std::size_t{2} << 20;

bool huge_pages_on_request() {
#if defined(MADV_HUGEPAGE)
  static const bool on = [] {
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(in, line);
    return line.find("[always]") != std::string::npos ||
           line.find("[madvise]") != std::string::npos;
  }();
  return on;
#else
  return false;
#endif
}

}  // namespace

std::size_t Block::preferred_bytes() {
  return huge_pages_on_request() ? std::size_t{1} << 20 : std::size_t{1} << 17;
}

Block::Block(std::size_t bytes) : size_(bytes) {
  if (huge_pages_on_request()) {
    // Whole huge pages, aligned: a huge page more is mapped, and what lies
    // outside the aligned run given back.
    const std::size_t whole = (bytes + kHuge - 1) / kHuge * kHuge;
    void* m =
        ::mmap(nullptr, whole + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m != MAP_FAILED) {
      auto* start = static_cast<char*>(m);
      const std::size_t head = (kHuge - reinterpret_cast<std::uintptr_t>(m) % kHuge) % kHuge;
      if (head > 0) ::munmap(start, head);
      ::munmap(start + head + whole, kHuge - head);
      data_ = start + head;
      mapped_ = whole;
#if defined(MADV_HUGEPAGE)
      ::madvise(data_, whole, MADV_HUGEPAGE);  // a hint: plain pages serve as well
#endif
      return;
    }
  }
  data_ = new char[bytes];
}

void Block::release() noexcept {
  if (mapped_ > 0) {
    ::munmap(data_, mapped_);
  } else {
    delete[] data_;
  }
  data_ = nullptr;
  mapped_ = 0;
}

}  // namespace dbf
