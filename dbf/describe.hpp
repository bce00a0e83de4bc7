// What `udf struct --json` says of a table: the facts a maintainer looks
// for, gathered elsewhere, and their pure rendering as JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbf/codepage.hpp"
#include "dbf/header.hpp"

namespace dbf {

struct TableFacts {
  std::string path;
  Header header;
  uint64_t file_size = 0;
  bool ansi = false;     // the runtime's reading of the language driver
  uint32_t deleted = 0;  // among the whole records
  std::vector<std::string> memo_files;
  Mended mended;                 // how the header was read against the file
  int last_byte = -1;            // the file's, or -1
  CodePageChoice code_page;      // what the text is read in, and why
  bool code_page_known = false;  // to this system's converter
};

// The facts as one JSON object; field names are decoded through `names`
// first (any code page decoder's append). The text for a terminal is the
// host's (host/views/describe.hpp).
std::string describe_json(const TableFacts& facts, const TextDecoder& names);

}  // namespace dbf
