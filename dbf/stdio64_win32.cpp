#include "dbf/stdio64.hpp"

namespace dbf::stdio64 {

bool seek(std::FILE* f, int64_t at, int whence) { return _fseeki64(f, at, whence) == 0; }

int64_t tell(std::FILE* f) { return _ftelli64(f); }

}  // namespace dbf::stdio64
