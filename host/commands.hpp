// What udf's commands share: the exit statuses (0 done, 1 bad input with
// one line on stderr, 2 usage), the library, opening tables, fields.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/session.hpp"

namespace udf::host {

inline constexpr int kExitOk = 0;
inline constexpr int kExitBadInput = 1;
inline constexpr int kExitUsage = 2;

// What the commands share: the library (loaded on first need) and the
// error handler.
struct Context {
  Session session;
  ErrorHandler errors;
  std::string lib;  // --lib, or empty for the library beside udf

  // Loads the library; prints why and gives false when it does not load.
  bool load_library();
};

// "udf: FILE: what" on stderr; returns kExitBadInput.
int bad_input(std::string_view file, std::string_view what);

// Maps a drive from "X=DIR"; false when the text is not of that form.
bool map_drive(std::string_view mapping);

// A field of the open table as the commands use it.
struct FieldInfo {
  std::string name;
  char type = 'C';
  uint32_t width = 0;
  uint32_t decimals = 0;
  uint32_t offset = 0;  // in the record; the deletion flag is byte 0
  uint32_t pos = 0;     // FieldPos, from 1
};
std::vector<FieldInfo> current_fields();

// Opens a table in the lowest free work area and makes it current; `area`
// is set. Empty, or one line that says why the file is not usable.
std::string open_table(Context& ctx, const std::string& path, const std::string& alias,
                       uint32_t& area);

// Opens a table for one command in a free work area and closes it again,
// putting back the area that was current. On failure `why` says what is
// wrong with the file, and nothing stays open.
class CommandTable {
 public:
  CommandTable(Context& ctx, const std::string& path);
  CommandTable(const CommandTable&) = delete;
  CommandTable& operator=(const CommandTable&) = delete;
  ~CommandTable();
  [[nodiscard]] bool ok() const { return area_ != 0; }
  [[nodiscard]] const std::string& why() const { return why_; }
  [[nodiscard]] uint32_t area() const { return area_; }
  // Selects this table's area (commands run with it current).
  void select() const;

 private:
  uint32_t area_ = 0;
  uint32_t previous_ = 0;
  std::string why_;
};

// Resolves field names (any case, outer blanks ignored) in the current
// area; on an unknown one, names it in `why`.
bool resolve_fields(const std::vector<std::string>& names, std::vector<FieldInfo>& out,
                    std::string& why);

// The structure of the table in the current area, as `udf struct` shows it.
void print_structure(std::FILE* out, std::string_view title);
// The current record field by field, as the shell's DISPLAY shows it.
void print_record(std::FILE* out, const std::vector<FieldInfo>& fields);

// An area as the user writes it: a number, or a letter or alias.
RtUsual area_value(std::string_view s);

// The lines of `text` as a script named `name`.
int run_shell_text(Context& ctx, const std::string& name, const std::string& text);

}  // namespace udf::host
