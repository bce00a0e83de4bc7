/*
 * The stand-in runtime's seams for tests: the file layer (udf/sys/files.h,
 * which tools include on their own), the client registry's counters, and
 * hooks that make an attachment step or an allocation fail. Not part of
 * what a host needs: udf/runtime.h is the whole of that. A test includes
 * this header beside it.
 */
#ifndef UDF_RUNTIME_TEST_H
#define UDF_RUNTIME_TEST_H

#include "udf/runtime.h"
#include "udf/sys/files.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Clients ----------------------------------------------------------- */

/* Counters of the registry, for hosts and tests that watch the lifecycle. */
typedef struct RtClientStats {
  uint32_t starts;          /* rt_services_start calls */
  uint32_t registrations;   /* successful rt_client_register calls */
  uint32_t unregistrations; /* successful rt_client_unregister calls */
  uint32_t detach_notices;  /* rt_client_detached calls */
  uint32_t clients;         /* registered now */
} RtClientStats;
RT_API void RT_CALL rt_client_stats(RtClientStats *out);

/* The steps a client's attachment goes through, in order. */
typedef enum RtAttachStep {
  RT_ATTACH_START = 1,    /* rt_services_start */
  RT_ATTACH_INTERN = 2,   /* rt_intern */
  RT_ATTACH_REGISTER = 3, /* rt_client_register */
  RT_ATTACH_DECLARE = 4   /* rt_declare_record */
} RtAttachStep;
/* hook(step) is asked before each attachment step runs; a nonzero
 * answer makes that step fail as it would for real. NULL removes the hook. */
typedef int(RT_CALL *RtAttachHook)(RtAttachStep step);
RT_API void RT_CALL rt_attach_hook(RtAttachHook hook);

/* ---- Memory ------------------------------------------------------------ */

/* hook(size) is asked before each rt_alloc; a nonzero answer
 * makes that allocation fail as it would when memory runs out. NULL
 * removes the hook. */
typedef int(RT_CALL *RtAllocHook)(size_t size);
RT_API void RT_CALL rt_alloc_hook(RtAllocHook hook);

#ifdef __cplusplus
}
#endif

#endif /* UDF_RUNTIME_TEST_H */
