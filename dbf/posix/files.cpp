// 64-bit positions in stdio streams: fseeko and ftello.
#include <sys/types.h>

#include "dbf/os.hpp"

namespace dbf::os {

bool seek(std::FILE* f, int64_t at, int whence) {
  return fseeko(f, static_cast<off_t>(at), whence) == 0;
}

int64_t tell(std::FILE* f) { return ftello(f); }

}  // namespace dbf::os
