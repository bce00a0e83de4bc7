/*
 * The stand-in runtime's file layer, for tools that watch or replace it: a
 * host never needs this (udf/runtime.h is the whole of what a host needs).
 * A tool includes it beside udf/runtime.h, as `udf export-deceased` does to
 * see what OpenDeceased did with its files, which the export never reports.
 */
#ifndef UDF_SYS_FILES_H
#define UDF_SYS_FILES_H

#include "udf/runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The number of handles open through the runtime now. */
RT_API uint32_t RT_CALL rt_open_handles(void);

/* The seam between the runtime and the OS: every file operation goes through
 * this table, so a tool can watch each one and a test can fail or shorten
 * any one of them. Each returns what its POSIX namesake returns, with -errno
 * on failure. */
typedef struct RtFileOps {
  intptr_t(RT_CALL *open)(const char *os_path, int create, int writable);
  int(RT_CALL *close)(intptr_t fd);
  int64_t(RT_CALL *pread)(intptr_t fd, void *buf, uint32_t count, int64_t offset);
  int64_t(RT_CALL *pwrite)(intptr_t fd, const void *buf, uint32_t count, int64_t offset);
  int64_t(RT_CALL *size)(intptr_t fd);
} RtFileOps;

/* Installs ops (NULL: the OS's own) and gives back the table in force, which
 * stays the runtime's: the caller frees nothing. A member of ops that is NULL
 * is the OS's own operation. */
RT_API const RtFileOps *RT_CALL rt_file_ops(const RtFileOps *ops);

#ifdef __cplusplus
}
#endif

#endif /* UDF_SYS_FILES_H */
