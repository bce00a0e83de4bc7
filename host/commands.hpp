// The udf commands, each a function of its parsed arguments that returns
// the exit status: 0 done, 1 bad input (one line on stderr), 2 usage.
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
// The current record field by field: the values only, or with the raw
// bytes as hex or bits beside them.
enum class Bytes : uint8_t { None, Hex, Bits };
void print_record(std::FILE* out, const std::vector<FieldInfo>& fields, Bytes bytes);

int run_struct(Context& ctx, const std::string& table);

struct DumpArgs {
  std::string table;
  std::optional<uint32_t> record;
  bool all = false;
  bool bits = false;
  std::vector<std::string> fields;
};
int run_dump(Context& ctx, const DumpArgs& a);

struct DatesArgs {
  std::string table;
  std::vector<std::string> fields;
  std::string output;  // empty: standard output
  bool header = false;
};
int run_dates(Context& ctx, const DatesArgs& a);

struct MemoArgs {
  std::string table;
  std::string field;
  std::optional<uint32_t> record;
  bool all = false;
  std::string output;  // empty: standard output
};
int run_memo(Context& ctx, const MemoArgs& a);

int run_export_deceased(Context& ctx);

// `udf call`: the options in the order given, then FUNCTION and its
// literal arguments.
struct CallStep {
  enum class Kind : uint8_t { Drive, Use, Select, Goto } kind;
  std::string value;
};
struct CallArgs {
  std::vector<CallStep> steps;
  bool raw = false;
  std::vector<std::string> words;  // FUNCTION ARG...
};
int run_call(Context& ctx, const CallArgs& a);

// An area as the user writes it: a number, or a letter or alias.
RtUsual area_value(std::string_view s);

// SCRIPT empty: standard input, interactive when it is a terminal.
int run_shell(Context& ctx, const std::string& script);
// The lines of `text` as a script named `name`.
int run_shell_text(Context& ctx, const std::string& name, const std::string& text);

int run_demo(Context& ctx, const std::string& program);

}  // namespace udf::host
