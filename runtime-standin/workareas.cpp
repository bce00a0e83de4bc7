// Work areas (filled in next).
#include "internal.hpp"

extern "C" {
uint32_t DbUseArea(const char*, const char*) { return 0; }
void DbCloseArea(void) {}
void DbCloseAll(void) {}
uint32_t DbSelect(const RtUsual*) { return 1; }
int DbSelectArea(const RtUsual*) { return 1; }
uint32_t rt_select(void) { return 1; }
RtUsual DbStruct(void) { return rt_array_new(); }
RtUsual DbInfo(uint32_t) { return RtUsual{}; }
RtUsual DbRecordInfo(uint32_t) { return RtUsual{}; }
int DbGoto(uint32_t) { return 0; }
int DbGoTop(void) { return 0; }
int DbGoBottom(void) { return 0; }
int DbSkip(int32_t) { return 0; }
uint32_t RecNo(void) { return 0; }
uint32_t RecCount(void) { return 0; }
int Deleted(void) { return 0; }
RtUsual Alias(void) { return rt_string(nullptr, 0); }
uint32_t FieldPos(const char*, uint32_t) { return 0; }
RtUsual FieldGet(uint32_t) { return RtUsual{}; }
uint32_t rt_record_bytes(void*, uint32_t) { return 0; }
}
