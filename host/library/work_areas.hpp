// The runtime's work areas as udf's commands use them: tables opened in
// one, their fields, the area a user names, drives and paths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/library/session.hpp"
#include "udf/runtime.h"

namespace udf::host {

// A field of the open table as the commands use it.
struct FieldInfo {
  std::string name;
  char type = 'C';
  uint32_t width = 0;
  uint32_t decimals = 0;
  uint32_t offset = 0;  // in the record; the deletion flag is byte 0
  uint32_t pos = 0;     // FieldPos, from 1
};
// The fields of the table in the current area.
std::vector<FieldInfo> current_fields();

// Resolves field names (any case, outer blanks ignored) in the current
// area; on an unknown one, names it in `why`.
bool resolve_fields(const std::vector<std::string>& names, std::vector<FieldInfo>& out,
                    std::string& why);

// Opens a table in the lowest free work area and makes it current; `area`
// is set. Empty, or one line that says why the file is not usable.
std::string open_table(Context& ctx, const std::string& path, const std::string& alias,
                       uint32_t& area);

// A table opened for one command in a free work area, closed again when
// this ends, with the area that was current put back. When it did not
// open, `why` says what is wrong with the file, and nothing stays open.
class ScopedTable {
 public:
  ScopedTable(Context& ctx, const std::string& path);
  ScopedTable(const ScopedTable&) = delete;
  ScopedTable& operator=(const ScopedTable&) = delete;
  ~ScopedTable();
  [[nodiscard]] bool ok() const { return area_ != 0; }
  [[nodiscard]] const std::string& why() const { return why_; }

 private:
  uint32_t area_ = 0;
  uint32_t previous_ = 0;
  std::string why_;
};

// An area as the user writes it: a number, or a letter or alias.
RtUsual area_value(std::string_view s);

// Maps a drive from "X=DIR"; false when the text is not of that form.
bool map_drive(std::string_view mapping);

// The OS path of a path as the runtime resolves it (drives mapped), or the
// path itself.
std::string os_path(const std::string& path);

}  // namespace udf::host
