// A script psql runs as it is: one transaction, the table made, then its
// rows in COPY's text format (tabs between values, backslash escapes, \N
// for none). Written as it goes: memory stays the same whatever the table.
#pragma once

#include <array>
#include <cstdint>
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
std::string script_tail(const TableDef& t);

// `bytes` (in the decoder's code page) as COPY text, appended: backslash,
// tab, line feed and carriage return escaped; NUL bytes, which no
// PostgreSQL text holds, left out. Returns how many bytes did not decode.
std::size_t append_copy_text(const dbf::TextDecoder& decoder, std::string_view bytes,
                             std::string& out);

// The rows written in place: text through a table of each byte's COPY text
// where the code page goes byte by byte, as the CSV writer does.
class CopyScriptWriter : public RowWriter {
 public:
  // Writes the head at once; `decoder` and `sink` must outlive the writer.
  CopyScriptWriter(dbf::Sink& sink, const dbf::TextDecoder& decoder, const TableDef& table);
  bool row(std::span<const dbf::Value> values) override;
  // The tail and what is buffered: false when any write failed.
  bool finish();

 private:
  // Each writes at p, in the row's room, and gives where it ended.
  char* value(const dbf::Value& v, std::size_t column, char* p);
  char* text(std::string_view bytes, std::size_t column, char* p);
  char* by_units(const char* s, std::size_t n, char* p, uint32_t& lacking) const;
  bool flush();
  dbf::Sink& sink_;
  const dbf::TextDecoder& decoder_;
  std::vector<SqlType> types_;
  std::string tail_;  // after the rows: the end of COPY, an upsert's insert, COMMIT
  dbf::TextBuffer buf_;
  std::size_t flush_bytes_ = dbf::Block::preferred_bytes();
  // The most the row being written may take; a unit is stored whole, four
  // bytes, however few of them count.
  std::size_t row_most_ = 0;
  std::string scratch_;
  bool ok_ = true;
  // Each byte's COPY text in its low three bytes, its length in bits 24-30,
  // bit 31 for a byte the code page lacks. Empty unless byte by byte.
  std::array<uint32_t, 256> units_{};
  bool by_units_ = false;
};

}  // namespace db
