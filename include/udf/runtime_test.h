/*
 * The stand-in runtime's seams for tests and tools: counters, hooks that
 * make a step fail, and a replaceable file layer. A host needs none of it;
 * udf/runtime.h is the whole of what a host program uses.
 */
#ifndef UDF_RUNTIME_TEST_H
#define UDF_RUNTIME_TEST_H

#include "udf/runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Allocation: hook(size) is asked before each rt_alloc; a nonzero answer
 * makes that allocation fail as it would when memory runs out. NULL
 * removes the hook. */
typedef int(RT_CALL *RtAllocHook)(size_t size);
RT_API void RT_CALL rt_alloc_hook(RtAllocHook hook);

#ifdef __cplusplus
}
#endif

#endif /* UDF_RUNTIME_TEST_H */
