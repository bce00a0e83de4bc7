// What `udf struct` says of a table, as text or JSON: pure rendering of
// facts gathered elsewhere.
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
};

// "File size" in words: how the size compares with what the header implies.
std::string size_note(const Header& h, uint64_t file_size);

// Names in the text are the bytes as stored; in JSON they are decoded
// through `names` first (any code page decoder's append).
std::string describe_text(const TableFacts& facts);
std::string describe_json(const TableFacts& facts, const TextDecoder& names);

}  // namespace dbf
