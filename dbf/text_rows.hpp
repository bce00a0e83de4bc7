// Rows of text read back from CSV and JSON Lines, one at a time from a
// stream, for making tables of them: each row the UTF-8 text of each
// column, "" for an empty or null value.
//   CSV         RFC 4180: a header row of names, quotes around values with
//               commas, quotes or line breaks ("" a quote), CR LF or LF
//   JSON Lines  one object a line, its members strings, numbers (their
//               text), true, false or null; a name first met on a later
//               line is a new column, empty on the lines before
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace dbf {

class TextRows {
 public:
  enum class Format : uint8_t { Csv, JsonLines };
  // Reads `in` (not closed here). For CSV the header row is read at once.
  TextRows(std::FILE* in, Format format);
  // The column names: CSV's header; JSON Lines' names met so far.
  [[nodiscard]] const std::vector<std::string>& names() const { return names_; }
  // The next row into `values` (one per name, in order); false at the end
  // or on a fault (then why() says what, at which line).
  bool next(std::vector<std::string>& values);
  [[nodiscard]] const std::string& why() const { return why_; }
  // The line the last row began on.
  [[nodiscard]] uint64_t line() const { return line_; }

 private:
  int get();
  bool csv_row(std::vector<std::string>& values);
  bool json_row(std::vector<std::string>& values);
  bool fault(std::string what);

  std::FILE* in_;
  Format format_;
  std::vector<std::string> names_;
  std::string why_;
  uint64_t line_ = 0;
  uint64_t at_line_ = 1;  // the line the reader is on
  std::string text_;      // a JSON line
  static constexpr std::size_t kBlock = std::size_t{64} * 1024;
  std::vector<char> buf_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
};

// The members of one JSON object (a line of JSON Lines), in order: each
// name and its value's text; false with `why` when the line is no flat
// object.
bool json_members(std::string_view line, std::vector<std::pair<std::string, std::string>>& out,
                  std::string& why);

}  // namespace dbf
