// Positions past 2 GiB in stdio streams, one implementation per system:
// stdio64_posix.cpp and stdio64_win32.cpp.
#pragma once

#include <cstdint>
#include <cstdio>

namespace dbf::stdio64 {

// fseek and ftell with 64-bit offsets: seek gives true on success, tell -1
// on failure.
bool seek(std::FILE* f, int64_t at, int whence);
int64_t tell(std::FILE* f);

}  // namespace dbf::stdio64
