// What the commands that write a file from every record share: open the
// table, resolve the fields, load the library, open the output (never one
// of the inputs), write, report one line on failure.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/commands.hpp"
#include "host/output.hpp"
#include "host/table_source.hpp"

namespace udf::host {

// Which records a whole-table command reads, as its options give them.
struct SelectionArgs {
  std::string deleted = "all";  // skip, only or all
  uint32_t from = 1;
  uint32_t to = UINT32_MAX;
  bool recno = false;
};

struct RecordJob {
  std::string table;
  std::vector<std::string> fields;
  std::string output;  // "" or "-": standard output
  // Once the library is loaded: further checks, and further files the
  // output must not be. -1 to go on, else the exit status.
  std::function<int(Context&, std::vector<std::string>& inputs)> prepare;
  // Writes the output from the table's records; false when a write failed
  // (the output says why) or a read failed (reported already).
  std::function<bool(Context&, const std::vector<FieldInfo>&, const StreamTable&, Output&)> write;
};

// The records SelectionArgs name; false for an unknown --deleted word.
bool selection_of(const SelectionArgs& args, dbf::Selection& out);

// "udf: TABLE: cannot read: ..." for a read that failed mid-way; false.
bool read_failed(std::string_view table);

int run_record_job(Context& ctx, const RecordJob& job);

// The OS path of a path as the runtime resolves it (drives mapped), or the
// path itself.
std::string os_path(const std::string& path);

// RFC 4180: the text in double quotes, each quote doubled.
void append_csv_quoted(std::string& out, std::string_view text);

}  // namespace udf::host
