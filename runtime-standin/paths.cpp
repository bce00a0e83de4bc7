// Runtime paths (filled in next).
#include "internal.hpp"

extern "C" {
int rt_map_drive(char, const char*) { return -1; }
char* rt_resolve_path(const char*, int) { return nullptr; }
}
