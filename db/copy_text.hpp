// A script psql runs as it is: one transaction, the table made, then its
// rows in COPY's text format (tabs between values, backslash escapes, \N
// for none). Written as it goes: memory stays the same whatever the table.
#pragma once

#include <string>
#include <string_view>

#include "db/rows.hpp"
#include "db/types.hpp"
#include "dbf/codepage.hpp"
#include "dbf/formats.hpp"

namespace db {

// What comes before the rows: BEGIN, DROP and CREATE as the options say, COPY.
std::string script_head(const TableDef& t);
// What comes after them.
std::string_view script_tail();

// `bytes` (in the decoder's code page) as COPY text, appended: backslash,
// tab, line feed and carriage return escaped; NUL bytes, which no
// PostgreSQL text holds, left out. Returns how many bytes did not decode.
std::size_t append_copy_text(const dbf::TextDecoder& decoder, std::string_view bytes,
                             std::string& out);

class CopyScriptWriter : public RowWriter {
 public:
  // Writes the head at once; `decoder` and `sink` must outlive the writer.
  CopyScriptWriter(dbf::Sink& sink, const dbf::TextDecoder& decoder, const TableDef& table);
  bool row(std::span<const dbf::Value> values) override;
  // The tail and what is buffered: false when any write failed.
  bool finish();

 private:
  void value(const dbf::Value& v, std::size_t column);
  bool flush();
  dbf::Sink& sink_;
  const dbf::TextDecoder& decoder_;
  std::vector<SqlType> types_;
  std::string buf_;
  bool ok_ = true;
};

}  // namespace db
