// Low-level files (filled in next).
#include "internal.hpp"

extern "C" {
RtHandle FOpen(const char*, uint32_t) { return RT_BAD_HANDLE; }
RtHandle FOpen2(const char*, uint32_t) { return RT_BAD_HANDLE; }
RtHandle FCreate(const char*, uint32_t) { return RT_BAD_HANDLE; }
int64_t FSeek(RtHandle, int64_t, int32_t) { return -1; }
uint32_t FRead3(RtHandle, void*, uint32_t) { return 0; }
uint32_t FWrite(RtHandle, const void*, uint32_t) { return 0; }
int64_t FTell(RtHandle) { return -1; }
int32_t FClose(RtHandle) { return -1; }
uint32_t rt_read_at(RtHandle, void*, uint32_t, int64_t) { return 0; }
int64_t rt_file_size(RtHandle) { return -1; }
int32_t FError(void) { return 0; }
RtUsual DosErrString(int32_t) { return rt_string("Error", 5); }
uint32_t rt_open_handles(void) { return 0; }
const RtFileOps* rt_file_ops(const RtFileOps*) { return nullptr; }
}
