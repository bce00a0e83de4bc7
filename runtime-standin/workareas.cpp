// Work areas: numbered slots that each hold an open table, one of them
// current. A table is read-only; its handle is an ordinary runtime handle
// that callers may seek and read, while the area reads records by offset.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dbf.hpp"
#include "dbf/ascii_case.hpp"
#include "dbf/reader.hpp"
#include "internal.hpp"
#include "os.hpp"

namespace {

using dbf::Header;

// One open table: the handle it is read through, its parsed header, the record number it stands on
// and that record's bytes. Destroying it clears the cached structure array and closes the handle,
// so resetting a slot is how a table is closed.
struct Area {
  RtHandle handle = RT_BAD_HANDLE;
  std::string path;  // as opened, made absolute
  std::string alias;
  Header header;
  // Any number may be stored here, including 0 or one past the record count; load_record gives
  // blanks for those.
  uint32_t recno = 1;
  // After load_record this always holds exactly header.record_size bytes.
  std::vector<char> record;  // the current record as last read
  RtUsual fields{};          // DbStruct's array, built on first use and shared

  Area() = default;
  Area(const Area&) = delete;
  Area& operator=(const Area&) = delete;
  ~Area() {
    rt_clear(&fields);
    udfrt::close_owned(handle);
  }
};

struct Areas {
  // Indexed directly by area number, 1 to RT_MAX_AREAS. An empty pointer marks a free area.
  std::array<std::unique_ptr<Area>, RT_MAX_AREAS + 1> slots;  // slot 0 unused
  // Starts at 1 and may name an empty slot, so current_area() can return null.
  uint32_t current = 1;
};

Areas& areas() {
  // Built on the first call and held through a pointer, so no destructor runs for it at exit.
  static auto* a = new Areas();
  return *a;
}

// Null when the current area has no table; every export below checks for this before touching a
// table.
Area* current_area() { return areas().slots[areas().current].get(); }

// Every error from this file goes through here with subsystem "DBF". Callers still return a
// failure value afterwards.
void raise_dbf(uint32_t gencode, const char* operation, std::string_view description,
               std::string_view arg = {}, uint32_t arg_tag = RT_TAG_NIL, int32_t oscode = 0) {
  udfrt::Raise e;
  e.gencode = gencode;
  e.subsystem = "DBF";
  e.operation = operation;
  e.description = description;
  e.arg = arg;
  e.arg_tag = arg_tag;
  e.oscode = oscode;
  udfrt::raise(e);
}

void raise_no_table(const char* operation) {
  raise_dbf(RT_EG_NOTABLE, operation, "No table is open in the current work area");
}

// Aliases are stored and looked up in this form, so " cust " and "CUST" match.
std::string upper_trimmed(std::string_view s) { return dbf::ascii_upper(udfrt::trim_blanks(s)); }

// "C:\DATA\CUST.DBF" -> "CUST"; "A.B.DBF" -> "A.B".
std::string default_alias(std::string_view path) {
  // A backslash, a slash or a drive colon ends the directory part.
  const std::size_t cut = path.find_last_of("\\/:");
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  const std::size_t dot = name.find_last_of('.');
  // dot > 0 keeps a name that only starts with a dot whole, so ".dbf" gives ".DBF".
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return upper_trimmed(name);
}

// The path is kept as given when it has a drive letter or a leading slash or backslash. Otherwise
// the current directory is put in front, with a '/' unless it already ends in one, e.g. "cust.dbf"
// in "/data" gives "/data/cust.dbf". The path must not be empty; DbUseArea rejects an empty path
// before this runs.
std::string absolute_path(const char* path) {
  const std::string_view p(path);
  const bool has_drive = p.size() >= 2 && p[1] == ':';
  if (has_drive || p.front() == '\\' || p.front() == '/') return std::string(p);
  const std::string cwd = udfrt::os::current_directory();
  if (cwd.empty()) return std::string(p);
  return cwd + (cwd.back() == '/' ? "" : "/") + std::string(p);
}

// Compares exactly, so callers pass upper_trimmed names. Returns 0 when no area matches, because
// area numbers start at 1.
uint32_t find_alias(std::string_view alias) {
  for (uint32_t n = 1; n <= RT_MAX_AREAS; ++n) {
    const Area* a = areas().slots[n].get();
    if (a != nullptr && a->alias == alias) return n;
  }
  return 0;
}

// Returns 0 when every area holds a table.
uint32_t lowest_free_area() {
  for (uint32_t n = 1; n <= RT_MAX_AREAS; ++n) {
    if (!areas().slots[n]) return n;
  }
  return 0;
}

// Reads the record at recno: bytes the file lacks read as blanks, and so
// does every record outside 1 to the record count.
void load_record(Area& a) {
  // Blanks are filled first, so out-of-range numbers, and any bytes the read does not supply, stay
  // blank.
  a.record.assign(a.header.record_size, ' ');
  if (a.recno == 0 || a.recno > a.header.records) return;
  // Worked in 64 bits so a large recno times record_size cannot wrap. For example, a records start
  // of 130, a record size of 50 and recno 3 give offset 230.
  const int64_t offset = static_cast<int64_t>(a.header.records_start()) +
                         static_cast<int64_t>(a.recno - 1) * a.header.record_size;
  rt_read_at(a.handle, a.record.data(), a.header.record_size, offset);
}

// The table's bytes as the DBF library reads them.
class HandleSource : public dbf::Source {
 public:
  explicit HandleSource(RtHandle h) : handle_(h) {}
  int64_t read_at(uint64_t offset, void* to, std::size_t n) override {
    // rt_read_at takes a 32-bit count, so a larger request is capped and the caller sees the
    // shorter count.
    const auto want = static_cast<uint32_t>(std::min<std::size_t>(n, UINT32_MAX));
    return rt_read_at(handle_, to, want, static_cast<int64_t>(offset));
  }

 private:
  RtHandle handle_;
};

// Opens and checks the table; the reason it is no table, or the empty text.
std::string open_table(Area& a, const std::string& os_path, int& oscode) {
  // Whatever handle is opened stays in the Area, so the Area's destructor closes it on every
  // failure path too. oscode comes from the open, or is set to EIO when the size cannot be read.
  a.handle = udfrt::open_owned(os_path, &oscode);
  if (a.handle == RT_BAD_HANDLE) return "Cannot open the table";
  const int64_t size = rt_file_size(a.handle);
  if (size < 0) {
    oscode = EIO;
    return "Cannot read the table";
  }
  std::vector<uint8_t> bytes(dbf::kFixedHeaderSize);
  const uint32_t got = rt_read_at(a.handle, bytes.data(), dbf::kFixedHeaderSize, 0);
  // Trimming to the bytes actually read lets read_fixed_header reject a file shorter than the
  // fixed header.
  bytes.resize(got);
  std::string why = udfrt::read_fixed_header(bytes, static_cast<uint64_t>(size), a.header);
  if (!why.empty()) return why;
  // header_size comes from the fixed header. The whole header, field descriptors included, is then
  // read again from offset 0 and trimmed to what was read.
  bytes.resize(a.header.header_size);
  bytes.resize(rt_read_at(a.handle, bytes.data(), a.header.header_size, 0));
  why = udfrt::read_descriptors(bytes, a.header);
  // Records are read where udf reads them: after a line feed inserted
  // behind the header, and as many as fill the file when it counts none.
  HandleSource source(a.handle);
  // mend_header runs only once the descriptors are accepted, and it may change the header's record
  // start and record count.
  if (why.empty()) dbf::mend_header(source, static_cast<uint64_t>(size), a.header);
  return why;
}

// A LONG is taken as is. A finite FLOAT inside ±1e12 is truncated toward zero, so 2.7 gives 2 and
// -0.5 gives 0, which selects the lowest free area. The bound keeps the cast to int64 in range.
bool whole_area_number(const RtUsual& u, int64_t& out) {
  if (u.tag == RT_TAG_LONG) {
    out = u.v.l;
    return true;
  }
  if (u.tag == RT_TAG_FLOAT && std::isfinite(u.v.f) && u.v.f > -1e12 && u.v.f < 1e12) {
    out = static_cast<int64_t>(u.v.f);  // a fraction is dropped
    return true;
  }
  return false;
}

// Returns 0 so callers can return its result directly. The argument's text and tag go into the
// error.
int fail_select(uint32_t gencode, std::string_view description, const RtUsual& area) {
  raise_dbf(gencode, "DBSELECTAREA", description, udfrt::value_text(area), area.tag);
  return 0;
}

// Selects area n (0: the lowest free one).
int select_number(int64_t n, const RtUsual& area) {
  // Area 0 only selects the lowest free area; nothing is opened.
  if (n == 0) {
    const uint32_t free_area = lowest_free_area();
    if (free_area == 0) return fail_select(RT_EG_NOALIAS, "No free work area", area);
    areas().current = free_area;
    return 1;
  }
  // Any number from 1 to RT_MAX_AREAS is accepted, even when that area is empty.
  if (n < 0 || n > RT_MAX_AREAS) return fail_select(RT_EG_NOALIAS, "No such work area", area);
  areas().current = static_cast<uint32_t>(n);
  return 1;
}

int select_alias(std::string_view alias, const RtUsual& area) {
  const uint32_t n = find_alias(upper_trimmed(alias));
  if (n == 0) return fail_select(RT_EG_NOALIAS, "No work area has that alias", area);
  areas().current = n;
  return 1;
}

// Dispatches on the argument's type. NIL keeps the current area and succeeds.
int select_area(const RtUsual& area) {
  switch (area.tag) {
    case RT_TAG_NIL:
      return 1;
    case RT_TAG_SYMBOL:
      // A null symbol becomes "", which never matches, because DbUseArea refuses an empty alias.
      return select_alias(area.v.sym != nullptr ? area.v.sym : "", area);
    case RT_TAG_STRING: {
      const RtStrView s = rt_as_string(&area);
      const std::string_view text(s.ptr, s.len);
      // A one-character string is read as an area, never as an alias. A digit is that number (0
      // means the lowest free area), and a letter A to J in either case gives 1 to 10, e.g. "c"
      // selects 3.
      if (text.size() == 1) {
        const char c = text[0];
        if (c >= '0' && c <= '9') return select_number(c - '0', area);
        const char up = dbf::ascii_upper(c);
        if (up >= 'A' && up <= 'J') return select_number(up - 'A' + 1, area);
      }
      return select_alias(text, area);
    }
    case RT_TAG_LONG:
    case RT_TAG_FLOAT: {
      int64_t n = 0;
      // A FLOAT outside ±1e12 or not finite fails here, while an out-of-range whole number fails
      // in select_number.
      if (!whole_area_number(area, n)) return fail_select(RT_EG_NOALIAS, "No such work area", area);
      return select_number(n, area);
    }
    default:
      // Any other type is an argument error rather than a missing alias.
      return fail_select(RT_EG_ARG, "Not a work area", area);
  }
}

// Builds one {name, one-character type, width, decimals} array per field, in header order.
RtUsual struct_array(const Header& h) {
  RtUsual list = rt_array_new();
  for (const auto& f : h.fields) {
    RtUsual entry = rt_array_new();
    rt_array_append(&entry, udfrt::make_string(f.name));
    rt_array_append(&entry, rt_string(&f.type, 1));
    rt_array_append(&entry, rt_long(static_cast<int32_t>(f.width)));
    rt_array_append(&entry, rt_long(static_cast<int32_t>(f.decimals)));
    rt_array_append(&list, entry);
  }
  return list;
}

}  // namespace

extern "C" {

uint32_t DbUseArea(const char* path, const char* alias) {
  // The fallback callable gives 0, the same result every failure path in the body returns.
  return udfrt::guarded(
      [&]() -> uint32_t {
        if (path == nullptr || *path == '\0') {
          raise_dbf(RT_EG_ARG, "DBUSEAREA", "No table path", "", RT_TAG_STRING);
          return 0;
        }
        // An explicit alias is trimmed and uppercased. Otherwise one is derived from the path,
        // e.g. "C:\DATA\cust.dbf" gives "CUST".
        const std::string name =
            (alias != nullptr && *alias != '\0') ? upper_trimmed(alias) : default_alias(path);
        if (name.empty()) {
          raise_dbf(RT_EG_ARG, "DBUSEAREA", "Invalid alias", alias != nullptr ? alias : "",
                    RT_TAG_STRING);
          return 0;
        }
        // Duplicates are refused, so each alias names at most one area.
        if (find_alias(name) != 0) {
          raise_dbf(RT_EG_ARG, "DBUSEAREA", "Alias already in use", name, RT_TAG_STRING);
          return 0;
        }
        // The table goes into the lowest free area, not into the current one.
        const uint32_t n = lowest_free_area();
        if (n == 0) {
          raise_dbf(RT_EG_OPEN, "DBUSEAREA", "No free work area", path, RT_TAG_STRING);
          return 0;
        }
        std::string os_path;
        if (const int err = udfrt::resolve_path(path, true, os_path); err != 0) {
          raise_dbf(RT_EG_OPEN, "DBUSEAREA", "Cannot open the table", path, RT_TAG_STRING, err);
          return 0;
        }
        // The area is built off to the side. On any failure it is destroyed, closing its handle,
        // and no slot changes.
        auto area = std::make_unique<Area>();
        int oscode = 0;
        if (const std::string why = open_table(*area, os_path, oscode); !why.empty()) {
          // CORRUPT means the file opened without an OS error but its contents were rejected. OPEN
          // covers a failed open and a size that could not be read.
          const bool opened = area->handle != RT_BAD_HANDLE && oscode == 0;
          raise_dbf(opened ? RT_EG_CORRUPT : RT_EG_OPEN, "DBUSEAREA", why, path, RT_TAG_STRING,
                    oscode);
          return 0;
        }
        // Stores the caller's path made absolute, not the resolved os_path.
        area->path = absolute_path(path);
        area->alias = name;
        area->recno = 1;
        // Record 1 is loaded now, which gives a blank record for an empty table.
        load_record(*area);
        // Only after every check passes is the slot filled and made current. The area number, 1 or
        // more, is returned.
        areas().slots[n] = std::move(area);
        areas().current = n;
        return n;
      },
      [] { return 0U; });
}

// Leaves current on the now-empty area and does nothing if it is already empty.
void DbCloseArea(void) { areas().slots[areas().current].reset(); }

void DbCloseAll(void) {
  for (auto& slot : areas().slots) slot.reset();
  // Every slot, unused slot 0 included, is reset, and the current area returns to 1.
  areas().current = 1;
}

// Changes the area only for a LONG, or a FLOAT with no fraction, from 1 to RT_MAX_AREAS; 2.5 or 0
// leave it alone. It raises nothing and always returns the previous number, so a caller can put
// that area back later.
uint32_t DbSelect(const RtUsual* area) {
  const uint32_t previous = areas().current;
  int64_t n = 0;
  if (area != nullptr && whole_area_number(*area, n) &&
      (area->tag == RT_TAG_LONG || static_cast<double>(n) == area->v.f) && n >= 1 &&
      n <= RT_MAX_AREAS) {
    areas().current = static_cast<uint32_t>(n);
  }
  return previous;
}

int DbSelectArea(const RtUsual* area) {
  // A null argument counts as NIL, which keeps the current area and returns 1.
  const RtUsual nil{};
  return udfrt::guarded([&] { return select_area(area != nullptr ? *area : nil); },
                        [] { return 0; });
}

uint32_t rt_select(void) { return areas().current; }

// Gives an empty array, with no error, when there is no table. The structure is built once per
// area and cached in fields; each call returns rt_copy of it, and the cached array is cleared by
// the Area's destructor.
RtUsual DbStruct(void) {
  Area* a = current_area();
  if (a == nullptr) return rt_array_new();
  if (a->fields.tag != RT_TAG_ARRAY) a->fields = struct_array(a->header);
  return rt_copy(&a->fields);
}

RtUsual DbInfo(uint32_t code) {
  const Area* a = current_area();
  // Unlike DbStruct, a missing table raises here.
  if (a == nullptr) {
    raise_no_table("DBINFO");
    return RtUsual{};
  }
  switch (code) {
    case RT_DBI_HEADERSIZE:  // where record 1 starts, which callers read at
      return rt_uint32(static_cast<uint32_t>(a->header.records_start()));
    case RT_DBI_FILEHANDLE:
      // The handle travels as a PTR; callers turn it back into an integer.
      // NOLINTNEXTLINE(performance-no-int-to-ptr)
      return rt_ptr(reinterpret_cast<void*>(a->handle));
    // The absolute path DbUseArea stored, not the resolved OS path.
    case RT_DBI_FULLPATH:
      return udfrt::make_string(a->path);
    case RT_DBI_ANSI:
      return rt_logic(dbf::is_ansi_driver(a->header.language_driver) ? 1 : 0);
    case RT_DBI_VERSION:
      return rt_long(a->header.version);
    // The record count as mend_header left it.
    case RT_DBI_LASTREC:
      return rt_uint32(a->header.records);
    case RT_DBI_LANGDRIVER:
      return rt_long(a->header.language_driver);
    default: {
      // The unknown code is reported as text with the LONG tag.
      raise_dbf(RT_EG_ARG, "DBINFO", "Unknown information code", std::to_string(code), RT_TAG_LONG);
      return RtUsual{};
    }
  }
}

RtUsual DbRecordInfo(uint32_t code) {
  const Area* a = current_area();
  // Only the record size is answered. Any other code, or no table, gives NIL without an error.
  if (a == nullptr || code != RT_DBRI_RECSIZE) return RtUsual{};
  return rt_uint32(a->header.record_size);
}

// No bounds check: any number is stored, and one outside 1 to the record count reads as a blank
// record, so DbGoto(0) leaves RecNo() at 0.
int DbGoto(uint32_t recno) {
  Area* a = current_area();
  if (a == nullptr) {
    raise_no_table("DBGOTO");
    return 0;
  }
  a->recno = recno;
  load_record(*a);
  return 1;
}

int DbGoTop(void) {
  // Checked here so that the error names DBGOTOP rather than DBGOTO.
  if (current_area() == nullptr) {
    raise_no_table("DBGOTOP");
    return 0;
  }
  return DbGoto(1);
}

// An empty table's last record is the phantom one after it, as for top.
int DbGoBottom(void) {
  const Area* a = current_area();
  if (a == nullptr) {
    raise_no_table("DBGOBOTTOM");
    return 0;
  }
  // For example, 7 records gives record 7, and 0 records gives the blank record 1.
  return DbGoto(a->header.records == 0 ? 1 : a->header.records);
}

// Stops at record 1 going back and at the phantom record after the last
// going forward.
int DbSkip(int32_t count) {
  const Area* a = current_area();
  if (a == nullptr) {
    raise_no_table("DBSKIP");
    return 0;
  }
  // One past the record count: the blank phantom record.
  const int64_t last = static_cast<int64_t>(a->header.records) + 1;
  int64_t target = static_cast<int64_t>(a->recno) + count;
  // A count of 0 skips the clamp and rereads the current record wherever it stands. For example,
  // with 5 records, recno 4 + 10 gives 6 and recno 3 - 9 gives 1. The cap at UINT32_MAX keeps the
  // cast in range when the count is UINT32_MAX.
  if (count != 0) target = std::clamp<int64_t>(target, 1, std::min<int64_t>(last, UINT32_MAX));
  return DbGoto(static_cast<uint32_t>(target));
}

uint32_t RecNo(void) {
  const Area* a = current_area();
  return a == nullptr ? 0 : a->recno;
}

uint32_t RecCount(void) {
  const Area* a = current_area();
  return a == nullptr ? 0 : a->header.records;
}

int Deleted(void) {
  const Area* a = current_area();
  // The record's first byte holds the deletion flag. With no table the answer is 0.
  return (a != nullptr && !a->record.empty() &&
          a->record[0] == static_cast<char>(dbf::kDeletedFlag))
             ? 1
             : 0;
}

RtUsual Alias(void) {
  const Area* a = current_area();
  // With no table this is the empty STRING rather than NIL.
  return a == nullptr ? rt_string(nullptr, 0) : udfrt::make_string(a->alias);
}

// Returns the 1-based position of the first field that matches. It returns 0 when there is no
// table, when the name is null with a nonzero length, or when nothing matches. The name is trimmed
// of blanks and compared with same_ascii_letters.
uint32_t FieldPos(const char* name, uint32_t len) {
  const Area* a = current_area();
  if (a == nullptr || (name == nullptr && len != 0)) return 0;
  const std::string_view wanted =
      udfrt::trim_blanks(len == 0 ? std::string_view{} : std::string_view(name, len));
  // Field names are stored trimmed.
  const auto& fields = a->header.fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (dbf::same_ascii_letters(fields[i].name, wanted)) return static_cast<uint32_t>(i + 1);
  }
  return 0;
}

RtUsual FieldGet(uint32_t pos) {
  const Area* a = current_area();
  if (a == nullptr) {
    raise_no_table("FIELDGET");
    return RtUsual{};
  }
  // Positions are 1-based. 0, or anything past the field count, raises a BOUND error.
  if (pos == 0 || pos > a->header.fields.size()) {
    raise_dbf(RT_EG_BOUND, "FIELDGET", "No field at that position", std::to_string(pos),
              RT_TAG_LONG);
    return RtUsual{};
  }
  // Read from the bytes of the current record, so the value follows the last move.
  return udfrt::field_value(a->header.fields[pos - 1], a->record);
}

uint32_t rt_record_bytes(void* buffer, uint32_t capacity) {
  const Area* a = current_area();
  if (a == nullptr) return 0;
  // A null buffer copies nothing, so a first call can ask for the size. At most capacity bytes are
  // copied, yet the full record_size is always returned.
  if (buffer != nullptr) {
    std::copy_n(a->record.begin(), std::min<std::size_t>(capacity, a->record.size()),
                static_cast<char*>(buffer));
  }
  return a->header.record_size;
}

}  // extern "C"
