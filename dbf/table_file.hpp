// A table opened by path, without the runtime: its header read and mended
// against the file, as every whole-table reader needs it; and the facts
// `udf struct --json` gives of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbf/describe.hpp"
#include "dbf/header.hpp"
#include "dbf/reader.hpp"

namespace dbf {

struct TableFile {
  std::string path;
  std::unique_ptr<Source> source;
  uint64_t file_size = 0;
  Header header;
  Mended mended;
  int last_byte = -1;
  uint32_t whole_records = 0;
  HeaderFault fault = HeaderFault::None;
  uint64_t fault_at = 0;  // the byte of the file where the fault shows
};

// Why the table at `path` cannot be read (the file opens, but holds no
// table, or its size is unknown), or the empty text. A file that does not
// open leaves `out.source` null and errno set.
std::string open_table(const std::string& path, TableFile& out);

// The facts of an open table: its deleted records counted, its code page
// chosen (`encoding` when not empty) as `udf struct` chooses it; the ANSI
// flag as the runtime reads the language driver. False when a read failed.
bool table_facts(TableFile& t, const std::string& encoding, TableFacts& out);

}  // namespace dbf
