// 64-bit positions in stdio streams: the C runtime's own.
#include "dbf/os.hpp"

namespace dbf::os {

bool seek(std::FILE* f, int64_t at, int whence) { return _fseeki64(f, at, whence) == 0; }

int64_t tell(std::FILE* f) { return _ftelli64(f); }

}  // namespace dbf::os
