/*
 * The stand-in runtime: the shared library that a host program and UDF-DLL
 * both link, so that they see one set of dynamic values, settings, work areas
 * (open DBF tables), file handles, the error handler and the client registry.
 *
 * Plain C ABI. Names that the libraries' callers know from the host
 * application (DbSelect, FOpen, SetDecimal, ...) keep those names; the rest
 * carry the prefix rt_.
 *
 * One thread at a time, as in the host application: the runtime's tables
 * (values, settings, work areas, handles) take no locks.
 *
 * This is what a host needs. The replaceable file layer that tools use is
 * in udf/sys/files.h; the seams only tests use (counters, failure hooks) are
 * in udf/runtime_test.h.
 *
 * Ownership, everywhere in this header:
 *   - A function that returns an RtUsual returns a value that belongs to the
 *     caller. Release it with rt_clear() (a no-op for NIL, LONG, DATE, FLOAT,
 *     LOGIC, SYMBOL and PTR values).
 *   - A `const RtUsual *` argument is borrowed for the call; NULL reads as NIL.
 *   - An RtUsual passed by value to a function documented as "taking" it is
 *     moved in: the caller must not clear it afterwards.
 *   - Strings returned as `const char *` are owned by the runtime and live as
 *     long as the documented object (symbols: for the life of the process).
 */
#ifndef UDF_RUNTIME_H
#define UDF_RUNTIME_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(RT_BUILDING)
#define RT_API __declspec(dllexport)
#else
#define RT_API __declspec(dllimport)
#endif
#define RT_CALL __cdecl
#else
#define RT_API __attribute__((visibility("default")))
#define RT_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Dynamic values ---------------------------------------------------- */

/* Type tags. RT_TAG_DATE is this runtime's own choice; the others are fixed. */
typedef enum RtTag {
  RT_TAG_NIL = 0,
  RT_TAG_LONG = 1,
  RT_TAG_DATE = 2,
  RT_TAG_FLOAT = 3,
  RT_TAG_ARRAY = 5,
  RT_TAG_OBJECT = 6,
  RT_TAG_STRING = 7,
  RT_TAG_LOGIC = 8,
  RT_TAG_CODEBLOCK = 9,
  RT_TAG_SYMBOL = 10,
  RT_TAG_PTR = 18
} RtTag;

typedef struct RtArray RtArray;   /* opaque: list of values */
typedef struct RtObject RtObject; /* opaque: an error record */
typedef struct RtBlock RtBlock;   /* opaque: a callable block */

/* A dynamic value: a tag and a value. Zero-initialised, it is NIL. */
typedef struct RtUsual {
  uint32_t tag;     /* an RtTag */
  int32_t decimals; /* FLOAT: decimal places it carries (governs display); else 0 */
  union {
    int32_t l; /* LONG; LOGIC (1 or 0); DATE as YYYYMMDD, 0 = the empty date */
    double f;  /* FLOAT */
    struct {
      char *ptr;    /* STRING: rt_alloc'd, len bytes plus a zero byte; NULL when len is 0 */
      uint32_t len; /* bytes, zero bytes included */
    } s;
    RtArray *a;      /* ARRAY, owned */
    RtObject *o;     /* OBJECT, owned */
    RtBlock *b;      /* CODEBLOCK, owned */
    const char *sym; /* SYMBOL: interned upper-case name, never freed */
    void *p;         /* PTR: a raw handle, not owned */
  } v;
} RtUsual;

/* A borrowed byte string: how a STRING reaches a typed parameter. */
typedef struct RtStrView {
  const char *ptr; /* may be NULL when len is 0 */
  uint32_t len;
} RtStrView;

RT_API RtUsual RT_CALL rt_nil(void);
RT_API RtUsual RT_CALL rt_long(int32_t value);
/* decimals < 0 means "as the decimal-places setting says" (SetDecimal). */
RT_API RtUsual RT_CALL rt_float(double value, int32_t decimals);
RT_API RtUsual RT_CALL rt_logic(int value);
/* yyyymmdd as year*10000+month*100+day; 0 is the empty date. Not validated. */
RT_API RtUsual RT_CALL rt_date(int32_t yyyymmdd);
/* A new STRING holding a copy of len bytes (bytes may be NULL when len is 0). */
RT_API RtUsual RT_CALL rt_string(const void *bytes, uint32_t len);
/* A new STRING of len bytes for the caller to fill: *out receives the buffer
 * (len bytes, then a zero byte the runtime has set; NULL when len is 0). On
 * allocation failure it returns NIL: test the tag, not *out. */
RT_API RtUsual RT_CALL rt_string_alloc(uint32_t len, char **out);
/* An interned SYMBOL of the upper-cased name; NIL when interning fails. */
RT_API RtUsual RT_CALL rt_symbol(const char *name);
RT_API RtUsual RT_CALL rt_ptr(void *handle);
/* An unsigned 32-bit quantity as the host expects it: a LONG up to
 * 2147483647, a FLOAT of the same value (no decimals) above. */
RT_API RtUsual RT_CALL rt_uint32(uint32_t value);

/* Arrays: positions count from 1. */
RT_API RtUsual RT_CALL rt_array_new(void);
/* Appends item, taking it; an array argument that is not an ARRAY clears item. */
RT_API void RT_CALL rt_array_append(RtUsual *array, RtUsual item);
RT_API uint32_t RT_CALL rt_array_len(const RtUsual *array);
/* Borrowed element pos (1-based), or NULL when out of range or not an ARRAY. */
RT_API const RtUsual *RT_CALL rt_array_at(const RtUsual *array, uint32_t pos);

/* A deep copy that belongs to the caller (SYMBOL and PTR copy as they are). */
RT_API RtUsual RT_CALL rt_copy(const RtUsual *value);
/* Releases what value owns and makes it NIL. NULL does nothing. */
RT_API void RT_CALL rt_clear(RtUsual *value);

/* The runtime's allocator: memory that crosses a module boundary is freed by
 * the module that allocated it, so hosts free runtime memory with rt_free. */
RT_API void *RT_CALL rt_alloc(size_t size);
RT_API void RT_CALL rt_free(void *block);

/* Taking a value as a type. A value of that very type gives its value; a
 * LONG gives its own value as a whole number. Everything else (NIL
 * included) gives the type's empty value and raises nothing:
 *   as string: the empty string   as long: 0 (a FLOAT: truncated toward zero,
 *   as logic: FALSE                 saturated to the 32-bit range, NaN as 0)
 *   as date: the empty date (0)   as ptr: NULL (a LONG: its value)
 * The view returned by rt_as_string borrows from value. */
RT_API RtStrView RT_CALL rt_as_string(const RtUsual *value);
RT_API int32_t RT_CALL rt_as_long(const RtUsual *value);
RT_API int RT_CALL rt_as_logic(const RtUsual *value);
RT_API int32_t RT_CALL rt_as_date(const RtUsual *value);
RT_API void *RT_CALL rt_as_ptr(const RtUsual *value);

/* ---- Code blocks and the error handler --------------------------------- */

typedef RtUsual(RT_CALL *RtBlockFn)(void *context, uint32_t argc, const RtUsual *argv);

/* A CODEBLOCK that calls fn(context, argc, argv). context is not owned. */
RT_API RtUsual RT_CALL rt_block(RtBlockFn fn, void *context);
/* Evaluates a CODEBLOCK; NIL for anything else. The result is the caller's. */
RT_API RtUsual RT_CALL rt_eval(const RtUsual *block, uint32_t argc, const RtUsual *argv);

/* The error record: the OBJECT handed to the error handler. */
typedef struct RtErrorInfo {
  uint32_t gencode;        /* RT_EG_* */
  const char *subsystem;   /* "DBF", "FILE", "RUNTIME" */
  const char *operation;   /* the raising routine, an interned upper-case symbol */
  const char *description; /* one line, no trailing newline */
  const char *arg;         /* the offending argument as text ("" when none) */
  uint32_t arg_tag;        /* its type tag */
  int32_t oscode;          /* the OS code behind the failure, 0 when none */
} RtErrorInfo;

enum {
  RT_EG_ARG = 1,      /* an argument the routine cannot use */
  RT_EG_NOALIAS = 15, /* no work area has that alias or number */
  RT_EG_NOTABLE = 16, /* no table is open in the current work area */
  RT_EG_OPEN = 21,    /* a table does not open */
  RT_EG_CORRUPT = 22, /* a file is not a valid table */
  RT_EG_NOFUNC = 23,  /* no registered function has that name */
  RT_EG_BOUND = 24    /* a position out of range */
};

/* A new error OBJECT holding copies of info's strings (operation is interned). */
RT_API RtUsual RT_CALL rt_error_new(const RtErrorInfo *info);
/* The record inside an error OBJECT, borrowed; NULL for any other value. */
RT_API const RtErrorInfo *RT_CALL rt_error_info(const RtUsual *value);

/* Installs block as the error handler (a CODEBLOCK, or NIL to remove it) and
 * gives back the previous one, which belongs to the caller. block NULL only
 * queries: it returns a copy of the current handler and changes nothing. */
RT_API RtUsual RT_CALL rt_error_handler(const RtUsual *block);
/* A new CODEBLOCK: the default handler (writes "Error OPERATION/gencode:
 * description (arg)" to stderr, or shows a message box on Windows). */
RT_API RtUsual RT_CALL rt_default_error_handler(void);
/* Builds the error record and hands it to the handler, if one is installed.
 * What the handler returns is dropped. */
RT_API void RT_CALL rt_raise(const RtErrorInfo *info);

/* ---- Settings ---------------------------------------------------------- */

/* Each setter gives the previous value; a negative argument only queries. */
RT_API int32_t RT_CALL SetDecimal(int32_t places); /* default 2 */
RT_API int32_t RT_CALL SetDigit(int32_t digits);   /* default 10 */
RT_API int32_t RT_CALL SetDigitFixed(int32_t on);  /* 0/1, default 0 */
/* The ANSI setting. File reads deliver bytes unchanged whatever it says. */
RT_API int32_t RT_CALL SetAnsi(int32_t on); /* 0/1, default 0 */

/* International settings. */
typedef struct RtIntl {
  char date_format[16]; /* e.g. "yyyy-mm-dd", "mm/dd/yyyy" */
  char decimal_sep;     /* default '.' */
  char thousands_sep;   /* default ',' */
} RtIntl;
RT_API void RT_CALL rt_intl_get(RtIntl *out);
RT_API void RT_CALL rt_intl_set(const RtIntl *in);
/* Reads separators and date format from the OS locale of the current user.
 * Returns 0 on success; on failure the settings stay as they were. */
RT_API int RT_CALL rt_intl_from_os(void);

/* A number's display text without outer blanks: a LONG as its digits, a
 * FLOAT with exactly the decimal places it carries (decimal_sep as the
 * point). With SetDigitFixed on, an integer part wider than SetDigit gives
 * asterisks. Any other value gives the empty string. Result: STRING. */
RT_API RtUsual RT_CALL NTrim(const RtUsual *number);

/* ---- Files ------------------------------------------------------------- */

/* A file handle. RT_BAD_HANDLE (all bits set) is the failure result. */
typedef intptr_t RtHandle;
#define RT_BAD_HANDLE ((RtHandle)-1)

/* Paths: "C:\Dir\File.ext" maps the drive letter to a directory that the
 * host sets with rt_map_drive; '\' and '/' both separate; a drive with no
 * mapping fails like a missing file. A path that does not exist as written
 * is matched component by component ignoring case; a file that is created
 * takes the case of an existing file it replaces.
 * Each handle keeps its own position: FSeek moves it without touching the
 * OS, FRead3 and FWrite read and write at it. */
RT_API int RT_CALL rt_map_drive(char letter, const char *directory); /* NULL unmaps; 0 ok */
/* The OS path a runtime path resolves to, for messages: rt_free it; NULL when
 * it names nothing (for an existing file) or cannot be mapped. */
RT_API char *RT_CALL rt_resolve_path(const char *path, int must_exist);

enum { RT_FO_READ = 0, RT_FO_WRITE = 1, RT_FO_READWRITE = 2, RT_FO_SHARED = 64 };
RT_API RtHandle RT_CALL FOpen(const char *path, uint32_t mode);
RT_API RtHandle RT_CALL FOpen2(const char *path, uint32_t mode);
/* Creates the file, or empties an existing one; attribute 0 is a plain file. */
RT_API RtHandle RT_CALL FCreate(const char *path, uint32_t attribute);
/* origin 0 start, 1 current, 2 end. Gives the new position; -1 on failure
 * (a negative result position, an unknown handle or origin). */
RT_API int64_t RT_CALL FSeek(RtHandle handle, int64_t offset, int32_t origin);
/* Reads up to count bytes at the handle's position; gives the count read. */
RT_API uint32_t RT_CALL FRead3(RtHandle handle, void *buffer, uint32_t count);
/* Writes len bytes at the handle's position; gives the count written. */
RT_API uint32_t RT_CALL FWrite(RtHandle handle, const void *bytes, uint32_t len);
RT_API int64_t RT_CALL FTell(RtHandle handle);
/* Closes the handle; RT_BAD_HANDLE and 0 do nothing. 0 ok, -1 failure. */
RT_API int32_t RT_CALL FClose(RtHandle handle);
/* Reads at an absolute offset without moving the handle's position, on until
 * count bytes, the end of the file or an error; gives the count read. */
RT_API uint32_t RT_CALL rt_read_at(RtHandle handle, void *buffer, uint32_t count, int64_t offset);
/* The file's size, or -1. */
RT_API int64_t RT_CALL rt_file_size(RtHandle handle);
/* The OS code of the last failed file operation (errno here, GetLastError on
 * Windows); 0 after none. */
RT_API int32_t RT_CALL FError(void);
/* The message text for such a code, one per code: a STRING. */
RT_API RtUsual RT_CALL DosErrString(int32_t code);

/* ---- Work areas -------------------------------------------------------- */

#define RT_MAX_AREAS 250

/* Opens a DBF table read-only in the lowest free work area, makes that area
 * current and positions it on record 1. alias NULL or "": the file name's
 * stem, upper case. Gives the area number, or 0 after raising the error. */
RT_API uint32_t RT_CALL DbUseArea(const char *path, const char *alias);
/* Closes the table of the current area (nothing when none). */
RT_API void RT_CALL DbCloseArea(void);
RT_API void RT_CALL DbCloseAll(void);

/* Makes area current: a LONG or whole FLOAT 1..RT_MAX_AREAS. 0, NIL, and
 * every value that is not such a number leave the current area current.
 * Gives the number of the area that was current before. Raises nothing. */
RT_API uint32_t RT_CALL DbSelect(const RtUsual *area);
/* NIL keeps the current area; a SYMBOL is an alias; a one-character STRING
 * "1"-"9" is areas 1-9, "A"-"J" (either case) areas 1-10, "0" area 0; any
 * other STRING is an alias, trimmed and upper-cased; a number is the area
 * number. Area 0 means the lowest free area. Gives TRUE when an area above 0
 * is current; an unknown alias or a number out of range raises and gives
 * FALSE. */
RT_API int RT_CALL DbSelectArea(const RtUsual *area);
/* The current area's number (0 never: an area is always current). */
RT_API uint32_t RT_CALL rt_select(void);

/* ARRAY of {name STRING, type STRING, width LONG, decimals LONG} in table
 * order; the empty ARRAY when no table is open. */
RT_API RtUsual RT_CALL DbStruct(void);
enum {
  RT_DBI_HEADERSIZE = 3,  /* LONG: offset of record 1 (past a line feed
                           * inserted after the header) */
  RT_DBI_FILEHANDLE = 23, /* PTR: the table file's handle, shared */
  RT_DBI_FULLPATH = 24,   /* STRING: the path as opened */
  RT_DBI_ANSI = 25,       /* LOGIC: language driver is a Windows code page */
  RT_DBI_VERSION = 101,   /* LONG: the version byte */
  RT_DBI_LASTREC = 102,   /* the record count (hand-out rule) */
  RT_DBI_LANGDRIVER = 103 /* LONG: the language-driver byte */
};
/* No table, or an unknown code: raises, NIL. */
RT_API RtUsual RT_CALL DbInfo(uint32_t code);
enum { RT_DBRI_RECSIZE = 3 };
/* Code 3: the record size (LONG). Anything else, or no table: NIL. */
RT_API RtUsual RT_CALL DbRecordInfo(uint32_t code);

/* Positioning. Any record number may be set, 0 included; one outside 1 to
 * the record count reads as a blank record. No table: raise, return 0. */
RT_API int RT_CALL DbGoto(uint32_t recno);
RT_API int RT_CALL DbGoTop(void);
RT_API int RT_CALL DbGoBottom(void);
RT_API int RT_CALL DbSkip(int32_t count);
RT_API uint32_t RT_CALL RecNo(void);    /* 0 when no table */
RT_API uint32_t RT_CALL RecCount(void); /* 0 when no table */
RT_API int RT_CALL Deleted(void);       /* the current record's deletion flag */
/* The current area's alias as a STRING; the empty string when none. */
RT_API RtUsual RT_CALL Alias(void);

/* Position (from 1) of the field, matched ignoring case and outer blanks; 0
 * when absent or no table. */
RT_API uint32_t RT_CALL FieldPos(const char *name, uint32_t len);
/* Field pos of the current record: C as STRING (raw bytes), N and F as LONG,
 * or FLOAT with the field's decimals, blank as 0; D as DATE, blank as the
 * empty date; L as LOGIC (T, t, Y, y are TRUE); any other type as its raw
 * bytes in a STRING. pos out of range or no table: raises, NIL. */
RT_API RtUsual RT_CALL FieldGet(uint32_t pos);
/* Copies the current record's raw bytes (deletion flag first) into buffer,
 * at most capacity bytes; gives the record size (0 when no table). */
RT_API uint32_t RT_CALL rt_record_bytes(void *buffer, uint32_t capacity);

/* ---- Clients ----------------------------------------------------------- */

/* The calling form of a dynamic export: argc values in argv; the runtime
 * passes at least the declared count, padding with NIL. */
typedef RtUsual(RT_CALL *RtDynFn)(uint32_t argc, const RtUsual *argv);
typedef struct RtDynExport {
  const char *name; /* upper case */
  RtDynFn fn;
  uint32_t params; /* declared parameter count */
} RtDynExport;
/* Ends the process through a client: called with the exit code. */
typedef void(RT_CALL *RtExitFn)(int32_t code);

/* Starts the memory and symbol services if nothing has yet. 0 ok. */
RT_API int RT_CALL rt_services_start(void);
/* The interned upper-case form of name (lives for the process); NULL on failure. */
RT_API const char *RT_CALL rt_intern(const char *name);
/* Registers a client with its dynamic exports (the table must outlive the
 * registration) and its exit routine. Gives the client id (> 0) or 0. */
RT_API int32_t RT_CALL rt_client_register(const char *module, const RtDynExport *table,
                                          uint32_t count, RtExitFn on_exit);
/* Ends a registration. 0 ok, -1 for an unknown id. */
RT_API int RT_CALL rt_client_unregister(int32_t id);
/* A module that attempted to attach tells the runtime that it goes away. */
RT_API void RT_CALL rt_client_detached(const char *module);
/* Declares a record type ("ERROR", ...). 0 ok. */
RT_API int RT_CALL rt_declare_record(const char *type_name);
/* The id of the registered client of that module name; 0 when none. */
RT_API int32_t RT_CALL rt_client_id(const char *module);
/* Calls the client's exit routine with code (which ends the process). */
RT_API void RT_CALL rt_client_exit(int32_t id, int32_t code);

/* Calls a registered function by name, ignoring case, with argc values:
 * missing declared parameters read as NIL, extra values are not read. An
 * unknown name raises RT_EG_NOFUNC and gives NIL. */
RT_API RtUsual RT_CALL rt_call(const char *name, uint32_t argc, const RtUsual *argv);
/* The declared count of a registered function; -1 when there is none. */
RT_API int32_t RT_CALL rt_function_params(const char *name);

#ifdef __cplusplus
}
#endif

#endif /* UDF_RUNTIME_H */
