// udf demo: a small sample of what each family of functions gives, on a
// table and DBV file made in a temporary directory that is removed after.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/table_bytes.hpp"
#include "host/cli/options.hpp"
#include "host/commands/all.hpp"
#include "host/common/messages.hpp"
#include "host/common/status.hpp"
#include "host/shell/interpreter.hpp"
#include "udf/udf.h"

namespace udf::host {
namespace {

namespace fs = std::filesystem;

struct Person {
  const char* name;
  const char* city;
  const char* memo;
  uint32_t born[3];
  uint32_t died[3];
  uint32_t buried[3];
  bool deleted;
};

constexpr Person kPeople[] = {
    {"Ada Brenner",
     "Lindau",
     "Loved the lake; \"Ada\" to everyone.",
     {1901, 4, 12},
     {1978, 11, 2},
     {1978, 11, 6},
     false},
    {"Bruno Keller",
     "Konstanz",
     "Ferryman for forty years.",
     {1923, 9, 30},
     {2001, 1, 17},
     {2001, 1, 22},
     false},
    {"Clara Vogt",
     "Bregenz",
     "Moved to plot B-7 in 2021.",
     {1935, 6, 5},
     {2019, 12, 24},
     {2020, 1, 3},
     true},
    {"Dora Imhof",
     "Lindau",
     "Line one\nline two of a memo.",
     {1950, 2, 28},
     {2024, 3, 15},
     {2024, 3, 20},
     false},
};

// Where a path on drive C: of the fixed export lies with C: mapped to `dir`.
fs::path on_drive_c(const fs::path& dir, std::string_view runtime_path) {
  fs::path p = dir;
  for (std::size_t at = 3; at < runtime_path.size();) {
    const std::size_t end = std::min(runtime_path.find('\\', at), runtime_path.size());
    p /= std::string(runtime_path.substr(at, end - at));
    at = end + 1;
  }
  return p;
}

// The fixed export's table: a 545-byte header (16 fields) and 108-byte
// records whose first nine bytes after the deletion flag are three dates.
bool write_sample(const fs::path& dir, std::string& why) {
  const std::vector<dbf::Field> fields = {
      {"BORN", 'C', 3, 0},  {"DIED", 'C', 3, 0},  {"BURIED", 'C', 3, 0}, {"NAME", 'C', 24, 0},
      {"CITY", 'C', 16, 0}, {"NOTES", 'C', 6, 0}, {"PLOT", 'C', 6, 0},   {"ROW", 'N', 3, 0},
      {"GRAVE", 'N', 4, 0}, {"FEE", 'N', 7, 2},   {"PAID", 'L', 1, 0},   {"SINCE", 'D', 8, 0},
      {"KIN", 'C', 12, 0},  {"PHONE", 'C', 6, 0}, {"STONE", 'C', 1, 0},  {"CODE", 'C', 4, 0},
  };
  std::vector<std::string> memos;
  for (const auto& p : kPeople) memos.emplace_back(p.memo);
  std::vector<int32_t> offsets;
  const std::string dbv = dbf::dbv_bytes(memos, offsets);
  std::vector<dbf::RecordSpec> records;
  int row = 1;
  for (const auto& p : kPeople) {
    const std::size_t i = records.size();
    // Fixed-width texts by snprintf: GCC 12 at -O3 warns falsely on "x" + string.
    char plot[8];
    char num[8];
    char grave[8];
    char code[8];
    std::snprintf(plot, sizeof plot, "A-%d", row);
    std::snprintf(num, sizeof num, "%3d", row);
    std::snprintf(grave, sizeof grave, "%4d", 10 + row);
    std::snprintf(code, sizeof code, "X%d", row);
    records.push_back({p.deleted,
                       {dbf::packed_date(p.born[0], p.born[1], p.born[2]),
                        dbf::packed_date(p.died[0], p.died[1], p.died[2]),
                        dbf::packed_date(p.buried[0], p.buried[1], p.buried[2]), p.name, p.city,
                        dbf::dbv::pointer_bytes(offsets[i]), plot, num, grave, " 120.50",
                        i % 2 == 0 ? "T" : "F", "20240101", "", "", "G", code}});
    ++row;
  }
  const fs::path table = on_drive_c(dir, UDF_DECEASED_INPUT);
  std::error_code ec;
  fs::create_directories(table.parent_path(), ec);
  if (ec) {
    why = ec.message();
    return false;
  }
  const auto write = [&](const fs::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) why = std::string("cannot write ").append(p.string());
    return static_cast<bool>(f);
  };
  return write(table, dbf::table_bytes(fields, records, 0x03)) &&
         write(fs::path(table).replace_extension(".DBV"), dbv);
}

class Demo {
 public:
  Demo(Context& ctx, const fs::path& dir) : ctx_(ctx), dir_(dir.string()) {}

  void caption(const char* text) { std::printf("\n== %s\n", text); }

  // The text with the sample's directory written as $DEMO.
  [[nodiscard]] std::string shown(std::string text) const {
    for (std::size_t at = text.find(dir_); at != std::string::npos; at = text.find(dir_)) {
      text.replace(at, dir_.size(), "$DEMO");
    }
    return text;
  }

  // Shows the command as typed.
  void show(const std::string& command) {
    std::printf("$ udf %s\n", shown(command).c_str());
    std::fflush(stdout);
  }

  void step(const std::string& command, int status) {
    if (status != kExitOk) {
      error_line("udf: demo: '" + command + "' ended with status " + std::to_string(status));
      ok_ = false;
    }
    std::fflush(stdout);
  }

  // Shows a command line as typed and runs it as udf would.
  // The sample's own paths are shown as they are, so that they read the
  // same on every system; the literals of calls as a shell needs them.
  void run(const std::vector<std::string>& words, bool quote_all = false) {
    std::string cmd;
    for (const auto& w : words) {
      if (!cmd.empty()) cmd += ' ';
      cmd += quote_all || w.find(dir_) == std::string::npos ? quote(w) : w;
    }
    show(cmd);
    step(cmd, run_command_line(ctx_, all_commands(), words));
  }

  void call(std::vector<std::string> words) {
    words.insert(words.begin(), "call");
    run(words, true);
  }

  static std::string quote(const std::string& w) {
    if (w.find_first_of(" \"'\\$") == std::string::npos) return w;
    std::string out = "'";
    for (const char c : w) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }

  [[nodiscard]] bool ok() const { return ok_; }
  Context& ctx_;
  std::string dir_;
  bool ok_ = true;
};

// The shell on the sample, then the fixed export with C: mapped to it.
void shell_and_export(Context& ctx, Demo& d, const fs::path& dir, const std::string& table) {
  d.caption("The shell: a script of commands and ? lines on the current record");
  const std::string script =
      "USE " + table +
      "\n"
      "GO 2\n"
      "? RecNo(), Alias(), FieldGet(FieldPos(\"NAME\"))\n"
      "? UnPack3Bytes2Date(\"DIED\"), ATAD(0d20240315)\n"
      "? InsertUnderscore(\"  New  York \"), DBVConvertPointer(x\"2C0100000001\")\n"
      "CLOSE ALL\n";
  std::printf("$ udf shell <<'END'\n%sEND\n", d.shown(script).c_str());
  std::fflush(stdout);
  d.step("shell", run_shell_text(ctx, "demo", script));

  d.caption("The fixed export: drive C: is $DEMO, so " UDF_DECEASED_INPUT " is the sample");
  d.run({"export-deceased", "--drive", "C=" + d.dir_});
  {
    std::ifstream out(on_drive_c(dir, UDF_DECEASED_OUTPUT), std::ios::binary);
    std::string line;
    for (int n = 0; n < 5 && std::getline(out, line); ++n) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::printf("  %s\n", line.c_str());
    }
    std::printf(
        "  ... (the export always writes %d lines; past the table's end they repeat\n"
        "  the last date read)\n",
        UDF_DECEASED_RECORDS);
  }
  rt_map_drive('C', nullptr);
}

// The sample in `dir`: a table, its DBV file and the commands' steps.
int show(Context& ctx, const fs::path& dir, bool kept) {
  const std::string table = on_drive_c(dir, UDF_DECEASED_INPUT).string();
  Demo d(ctx, dir);
  std::printf(
      "UDF-DLL on a sample: a table of four people with three packed dates each\n"
      "and memo notes in a DBV file, made in $DEMO = %s\n%s",
      d.dir_.c_str(), kept ? "" : "(removed when the demo ends).\n");

  d.caption("A table's structure: header, fields, offsets");
  d.run({"struct", table});

  d.caption("One record, raw bytes beside the values the runtime reads (record 3 is deleted)");
  d.run({"dump", table, "--record", "3", "--fields", "BORN,DIED,NAME,NOTES,FEE,PAID"});

  d.caption("Packed dates of every record, decoded as UnPack3Bytes2Date decodes them");
  d.run({"dates", table, "BORN", "DIED", "BURIED", "--header"});

  d.caption("A memo: the six-byte pointer in NOTES locates its text in Deceased.DBV");
  d.run({"memo", table, "NOTES", "--record", "1"});
  std::printf("\n");

  d.caption("How values are stored: hex digits and bit strings");
  d.call({"UDF_GetHexaAndBits", "1193046", ".F."});
  d.call({"UDF_GetHexaAndBits", "2.0", ".T."});
  d.call({"UDF_Char2Hex", "\"AB\""});
  d.call({"UDF_Hex2Dec", "\"G1\""});
  d.call({"UnPackDate", "x\"BEC0A1\""});
  d.call({"_Bytes2Date", "\"00000000101111101100000010100001\""});
  d.call({"MySplitPath", UDF_DECEASED_INPUT});

  shell_and_export(ctx, d, dir, table);

  std::printf(
      "\nNext, on your own files:\n"
      "  udf struct YOUR.dbf\n"
      "  udf dump YOUR.dbf --record 1\n"
      "  udf shell          (then: USE YOUR.dbf, DISPLAY, ? RecCount())\n");
  return d.ok() ? kExitOk : kExitBadInput;
}

constexpr const char* kHelp =
    R"(Builds a small table with packed dates and a DBV file in a temporary directory,
shows what each family of functions gives on it, and removes it; with --keep,
builds it in DIR ()" UDF_DECEASED_INPUT R"( with drive C: mapped to DIR) and
leaves it there for the other commands' examples.

Examples:
  udf demo
  udf demo --keep sample && udf struct sample/Deceased/Deceased.dbf)";

int run(Context& ctx, const std::string& keep) {
  std::string why;
  if (!keep.empty()) {
    if (!write_sample(keep, why)) return bad_input(keep, why);
    return show(ctx, fs::absolute(keep), true);
  }
  const os::TempDir tmp;
  if (!tmp.ok()) return bad_input(fs::temp_directory_path().string(), "cannot make a directory");
  if (!write_sample(tmp.path(), why)) return bad_input(tmp.path().string(), why);
  return show(ctx, tmp.path(), false);
}

Runner setup(CLI::App& app, CommonOptions& common) {
  auto keep = std::make_shared<std::string>();
  app.add_option("--keep", *keep, "build the sample in DIR and leave it there")->type_name("DIR");
  add_lib_option(app, common);
  return {.run = [keep](Job& job) { return run(job.ctx, *keep); }};
}

}  // namespace

extern const Command kDemoCommand{"demo", "Show every family of functions on a sample", kHelp,
                                  kNeedLibrary, setup};

}  // namespace udf::host
