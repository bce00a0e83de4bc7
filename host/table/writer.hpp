// Records as text: CSV (RFC 4180, a header row, CR LF), JSON Lines, or one
// JSON array. Pure: values in, text out through a Sink, which is all the
// writer knows of where the text goes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/table/codepage.hpp"
#include "host/table/values.hpp"

namespace udf::table {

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

// RFC 4180: the text as is, or in double quotes (quotes doubled) when it
// holds a comma, a quote or a line break.
void append_csv_field(std::string_view text, std::string& out);
// A JSON string: quotes, backslashes and control characters escaped.
void append_json_string(std::string_view utf8, std::string& out);

class RecordWriter {
 public:
  // `names` are the columns' names in UTF-8; text values are decoded by
  // `decoder` (which must outlive the writer).
  RecordWriter(Format format, Sink& sink, const TextDecoder& decoder,
               std::vector<std::string> names);
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  void begin_record();
  // The next column's value, in the order of the names.
  void value(const Value& v);
  void end_record();
  // Ends the output and writes what is left: false when any write failed.
  bool finish();

 private:
  void text(std::string_view bytes);
  void json_string(std::string_view utf8);
  void flush_if_full();

  Format format_;
  Sink& sink_;
  const TextDecoder& decoder_;
  std::vector<std::string> names_;  // JSON: "name": with the quotes and colon
  std::size_t column_ = 0;
  uint64_t records_ = 0;
  std::string buf_;
  std::string decoded_;
  bool ok_ = true;
};

}  // namespace udf::table
