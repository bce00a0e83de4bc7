// What `udf struct` prints of a table as text: the library's facts
// (dbf/describe.hpp) laid out for a terminal, one labelled line each, then
// the fields as a table.
#pragma once

#include <cstdint>
#include <string>

#include "dbf/describe.hpp"

namespace udf::host {

// "File size" in words: how the size compares with what the header implies;
// a last byte beyond that is named only when it is the end-of-file mark.
std::string size_note(const dbf::Header& h, uint64_t file_size, int last_byte);

// Names are the bytes as stored.
std::string describe_text(const dbf::TableFacts& facts, const dbf::TextDecoder& names);

}  // namespace udf::host
