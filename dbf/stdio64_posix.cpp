#include <sys/types.h>

#include "dbf/stdio64.hpp"

namespace dbf::stdio64 {

bool seek(std::FILE* f, int64_t at, int whence) {
  return fseeko(f, static_cast<off_t>(at), whence) == 0;
}

int64_t tell(std::FILE* f) { return ftello(f); }

}  // namespace dbf::stdio64
