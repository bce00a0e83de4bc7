// The table of the current work area, opened by the runtime, as the DBF
// library reads it: its header, its whole records, its file through the
// runtime's handle (so DOS paths and mapped drives work as for the rest).
#pragma once

#include <cstdint>
#include <string>

#include "dbf/header.hpp"
#include "dbf/reader.hpp"
#include "udf/runtime.h"

namespace udf::host {

class RuntimeSource : public dbf::Source {
 public:
  explicit RuntimeSource(RtHandle handle) : handle_(handle) {}
  int64_t read_at(uint64_t offset, void* to, std::size_t n) override;

 private:
  RtHandle handle_;
};

struct StreamTable {
  dbf::Header header;
  uint64_t file_size = 0;
  uint32_t whole_records = 0;
  RtHandle handle = RT_BAD_HANDLE;
  dbf::Mended mended;  // how the header was read against the file
  int last_byte = -1;  // the file's, when it has one
};

// Reads the header of the table in the current work area: the reason it
// cannot be read, or the empty text.
std::string stream_table(StreamTable& out);

// "udf: warning: FILE: the file ends inside record N: reading the M whole
// records" on stderr, when the file ends before the last record its header
// counts; a warning too for each way the header was mended; nothing
// otherwise.
void warn_if_truncated(std::string_view path, const StreamTable& t);

}  // namespace udf::host
