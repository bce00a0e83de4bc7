// Records as text: CSV (RFC 4180, a header row, CR LF), JSON Lines, or one
// JSON array. Pure: values in, text out through a Sink, which is all the
// writer knows of where the text goes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/block.hpp"
#include "dbf/codepage.hpp"
#include "dbf/values.hpp"

namespace dbf {

class Sink {
 public:
  virtual ~Sink() = default;
  // Writes all of `bytes`; false when it could not.
  virtual bool write(std::string_view bytes) = 0;
};

class StringSink : public Sink {
 public:
  bool write(std::string_view bytes) override {
    text += bytes;
    return true;
  }
  std::string text;
};

enum class Format : uint8_t { Csv, JsonLines, Json };

// A growing block of text written in place: room is asked for, filled
// through a pointer, then kept.
class TextBuffer {
 public:
  // At least n bytes of room at the end; where they start.
  char* room(std::size_t n);
  void keep(const char* end) { size_ = static_cast<std::size_t>(end - data_.data()); }
  void append(std::string_view s);
  void push(char c) { *room(1) = c, ++size_; }
  [[nodiscard]] std::string_view view() const { return {data_.data(), size_}; }
  [[nodiscard]] std::size_t size() const { return size_; }
  void clear() { size_ = 0; }

 private:
  Block data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// RFC 4180: the text as is, or in double quotes (quotes doubled) when it
// holds a comma, a quote or a line break.
void append_csv_field(std::string_view text, std::string& out);
// A JSON string: quotes, backslashes and control characters escaped.
void append_json_string(std::string_view utf8, std::string& out);

// Makes column names unique, ignoring ASCII case, as JSON keys must be: a
// name met again, or one of `reserved` (names the target keeps for itself),
// gets _2, _3, ... (the first free). Returns "X -> X_2" for each name changed.
std::vector<std::string> make_unique_names(std::vector<std::string>& names,
                                           std::span<const std::string_view> reserved = {});

// A column: a field's value, the record number, whether the record is
// deleted, or a value computed from the record (a packed date, a memo, ...).
struct Column {
  using Compute =
      std::function<Value(uint32_t recno, std::span<const uint8_t> record, std::string& scratch)>;
  std::string name;  // UTF-8
  const Field* field = nullptr;
  bool recno = false;
  bool deleted = false;
  Compute compute;
  bool keep_invalid = false;  // a field's bytes that are no value of its type: as text
};

// A column's value in a record. A field's bytes that are no value of its
// type (text in a number, a logical or a date field) are missing and marked
// invalid, or their text when the column keeps them.
Value column_value(const Column& c, uint32_t recno, std::span<const uint8_t> record,
                   std::string& scratch);

class RecordWriter {
 public:
  // `names` are the columns' names in UTF-8; text values are decoded by
  // `decoder` (which must outlive the writer).
  RecordWriter(Format format, Sink& sink, const TextDecoder& decoder,
               std::vector<std::string> names);
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  // One record's columns, each a field's value, its number or computed.
  void record(const std::vector<Column>& columns, uint32_t recno, std::span<const uint8_t> bytes);

  void begin_record();
  // The next column's value, in the order of the names.
  void value(const Value& v);
  void end_record();
  // Ends the output and writes what is left: false when any write failed.
  bool finish();
  // Per column, how many of its values were missing for bytes that were
  // not blank (Value::invalid).
  [[nodiscard]] const std::vector<uint64_t>& invalid() const { return invalid_; }
  // Per column, how many of its texts held bytes the code page lacks
  // (written as U+FFFD).
  [[nodiscard]] const std::vector<uint64_t>& undecoded() const { return undecoded_; }
  // How many values so far were written otherwise than the table holds
  // them: missing for bytes that were not blank, U+FFFD for bytes.
  [[nodiscard]] uint64_t changed() const { return changed_; }

 private:
  void text(std::string_view bytes);
  void escaped_text(std::string_view bytes, std::size_t column);
  void csv_record(const std::vector<Column>& columns, uint32_t recno,
                  std::span<const uint8_t> bytes);
  static bool is_text(const Column& c, std::size_t record_size);
  Value column_value(const Column& c, uint32_t recno, std::span<const uint8_t> bytes);
  char* plain_text(std::string_view bytes, char* p, bool csv) const;
  char* by_units(const char* s, std::size_t n, char* p) const;
  void json_string(std::string_view utf8);
  void flush_if_full();
  char* one_column_line(char* p);

  Format format_;
  Sink& sink_;
  const TextDecoder& decoder_;
  std::vector<std::string> names_;  // JSON: "name": with the quotes and colon
  std::size_t column_ = 0;
  std::size_t record_start_ = 0;  // where the record's text began
  std::vector<uint64_t> invalid_;
  std::vector<uint64_t> undecoded_;
  uint64_t records_ = 0;
  uint64_t changed_ = 0;
  std::size_t flush_bytes_ = Block::preferred_bytes();  // text gathered before a write
  TextBuffer buf_;
  std::string decoded_;
  std::string escaped_;
  std::string scratch_;
  bool ok_ = true;
  // Each byte's UTF-8 text in its low bytes, its length in the top one; 0
  // for a byte that needs quotes or escapes. Empty unless the decoder goes
  // byte by byte.
  std::array<uint32_t, 256> units_{};
  bool by_units_ = false;
};

}  // namespace dbf
