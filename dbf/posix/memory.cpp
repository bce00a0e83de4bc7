// Blocks from huge pages where the kernel hands them out on request
// (transparent huge pages set to "always" or "madvise").
#include <sys/mman.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "dbf/os.hpp"

namespace dbf::os {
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

std::size_t preferred_block_bytes() {
  return huge_pages_on_request() ? std::size_t{1} << 20 : std::size_t{1} << 17;
}

char* map_block(std::size_t bytes, std::size_t& mapped) {
  mapped = 0;
  if (!huge_pages_on_request()) return nullptr;
  // Whole huge pages, aligned: a huge page more is mapped, and what lies
  // outside the aligned run given back.
  const std::size_t whole = (bytes + kHuge - 1) / kHuge * kHuge;
  void* m =
      ::mmap(nullptr, whole + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  auto* start = static_cast<char*>(m);
  const std::size_t head = (kHuge - reinterpret_cast<std::uintptr_t>(m) % kHuge) % kHuge;
  if (head > 0) ::munmap(start, head);
  ::munmap(start + head + whole, kHuge - head);
#if defined(MADV_HUGEPAGE)
  ::madvise(start + head, whole, MADV_HUGEPAGE);  // a hint: plain pages serve as well
#endif
  mapped = whole;
  return start + head;
}

void unmap_block(char* data, std::size_t mapped) noexcept { ::munmap(data, mapped); }

}  // namespace dbf::os
