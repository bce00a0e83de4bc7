/*
 * UDF-DLL: the fifteen functions a host loads by exported name.
 *
 * Values cross the boundary as RtUsual (udf/runtime.h); the library and the
 * host share one runtime, so they share its allocator, work areas, settings
 * and error handler.
 *
 * Calling forms
 *   - Variable argument list: `RtUsual f(uint32_t argc, const RtUsual *argv)`.
 *     Parameter i receives argv[i] when i < argc and reads as NIL otherwise;
 *     values beyond the declared parameters are not read. argv may be NULL
 *     when argc is 0. These eight are also registered with the runtime under
 *     their upper-case names (rt_call).
 *   - Fixed argument list: the declared parameters, each of its declared
 *     type: a STRING as an RtStrView, a LOGIC as an int (0 FALSE, else
 *     TRUE), a Usual as `const RtUsual *` (NULL reads as NIL).
 *   - Calling convention: cdecl (UDF_CALL), on every target.
 *
 * Ownership
 *   - Arguments are borrowed for the call; the library keeps no reference.
 *   - Every result is new and belongs to the caller; a STRING result is freed
 *     with rt_clear() (the runtime's allocator), never with free().
 *   - MySplitPath's four outputs are the caller's variables: the call clears
 *     what each held and stores a new STRING the caller then owns.
 *   - No function raises through the error handler on its own account; the
 *     runtime's work-area routines may, and the call then goes on.
 */
#ifndef UDF_UDF_H
#define UDF_UDF_H

#include "udf/runtime.h"

#if defined(_WIN32)
/* The .def file pins the undecorated names; nothing else is exported. */
#define UDF_API
#define UDF_CALL __cdecl
#else
#define UDF_API __attribute__((visibility("default")))
#define UDF_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* () -> nothing: runs the once-only initialisation, unless it was attempted. */
UDF_API void UDF_CALL __VODLLClassInit(void);

/* () -> LONG 1, whatever is passed. */
UDF_API RtUsual UDF_CALL dummy(uint32_t argc, const RtUsual *argv);

/* (cText as STRING) -> STRING: outer spaces removed, each inner space "_". */
UDF_API RtUsual UDF_CALL InsertUnderscore(uint32_t argc, const RtUsual *argv);

/* (cString) -> STRING: each byte as two upper-case hex digits. */
UDF_API RtUsual UDF_CALL UDF_Char2Hex(RtStrView cString);

/* (cString) -> STRING: the bytes in reverse order. */
UDF_API RtUsual UDF_CALL UDF_GetReversedString(RtStrView cString);

/* (cHex) -> LONG: d1*16+d2 of the first two characters, each digit the
 * character's place in "0123456789ABCDEF" (case ignored) or -1 when absent
 * or not a hex digit; so "G1" is -15 and "A" is 159. */
UDF_API RtUsual UDF_CALL UDF_Hex2Dec(RtStrView cHex);

/* (uValue, lHexa) -> STRING: how the value is stored, as upper-case hex
 * digits (lHexa TRUE) or a bit string of "0" and "1", most significant
 * first. A LONG or whole FLOAT in the narrowest of 8/16/32 bits (two's
 * complement); a FLOAT with decimals, or outside -2147483648..4294967295, as
 * its IEEE 754 single or double pattern; a STRING byte by byte. Any other
 * type, NaN, and a FLOAT beyond +-1.7e308 give the empty string. */
UDF_API RtUsual UDF_CALL UDF_GetHexaAndBits(const RtUsual *uValue, int lHexa);

/* (cBits as STRING) -> STRING "YYYYMMDD" decoded from the bit string of a
 * packed three-byte date. */
UDF_API RtUsual UDF_CALL _Bytes2Date(uint32_t argc, const RtUsual *argv);

/* (cPacked STRING) -> STRING "YYYYMMDD" from the three packed bytes, or
 * "0000/00/00" for a string that begins with 80 80 80. */
UDF_API RtUsual UDF_CALL UnPackDate(uint32_t argc, const RtUsual *argv);

/* (dDate as DATE) -> STRING of nine characters: 100000000 - YYYYMMDD,
 * right-aligned, so that ascending text is descending dates. */
UDF_API RtUsual UDF_CALL ATAD(uint32_t argc, const RtUsual *argv);

/* (cFieldName as STRING, uArea) -> STRING "YYYYMMDD": the packed date in the
 * first three bytes of the field of the current record of uArea (NIL: the
 * current area), read from the table file; the empty string when the area
 * or the field is not there. The current area is put back. */
UDF_API RtUsual UDF_CALL UnPack3Bytes2Date(uint32_t argc, const RtUsual *argv);

/* (cFieldName as STRING, uArea) -> STRING: the memo text that the six-byte
 * pointer in the field locates in the .DBV file beside the table; the empty
 * string when there is none; the file-error text when the DBV file does not
 * open. Leaves the ANSI setting equal to the table's ANSI flag and puts the
 * current area back. */
UDF_API RtUsual UDF_CALL ReadDBVFromPointer2Memo(uint32_t argc, const RtUsual *argv);

/* (cPointer) -> LONG: the DBV block offset a six-byte memo pointer holds
 * (shorter pointers read as if padded with zero bytes). */
UDF_API RtUsual UDF_CALL DBVConvertPointer(RtStrView cPointer);

/* (cPath, @cDrive, @cDir, @cFile, @cExt) -> NIL: splits a path; the four
 * concatenated give the path (up to its first zero byte) back. */
UDF_API RtUsual UDF_CALL MySplitPath(RtStrView cPath, RtUsual *cDrive, RtUsual *cDir,
                                     RtUsual *cFile, RtUsual *cExt);

/* () -> NIL: writes UDF_DECEASED_OUTPUT from the three packed dates of each
 * of the UDF_DECEASED_RECORDS records of UDF_DECEASED_INPUT. When the input
 * does not open, nothing is written. It reports nothing: a host that wants
 * to know looks at the files (a tool may watch them, udf/sys/files.h). */
UDF_API RtUsual UDF_CALL OpenDeceased(uint32_t argc, const RtUsual *argv);

/* OpenDeceased's fixed files, as runtime paths (drive C: is whatever the
 * host maps it to); the lines it always writes; the bytes of each line:
 * "YYYYMMDD","YYYYMMDD","YYYYMMDD" and CR LF. */
#define UDF_DECEASED_INPUT "C:\\Deceased\\Deceased.dbf"
#define UDF_DECEASED_OUTPUT "C:\\Deceased\\convertDeceased.txt"
#define UDF_DECEASED_RECORDS 37335
#define UDF_DECEASED_LINE_BYTES 34

#ifdef __cplusplus
}
#endif

#endif /* UDF_UDF_H */
