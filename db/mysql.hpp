// A table into MariaDB or MySQL: the statements a load sends, the same for
// the script the `mariadb` client runs and for the direct load. The rows go
// first into a temporary table of the session (batched multi-row INSERTs),
// then into the target in one statement: CREATE TABLE ... SELECT for a new
// table, the same under a passing name and one RENAME TABLE for a
// replaced one, INSERT ... SELECT for one that exists. CREATE, DROP and
// RENAME commit at once there, so this is how a load that fails part-way
// (a value refused, the client or server gone) leaves the database as it
// was: the temporary table dies with the session.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/rows.hpp"
#include "db/types.hpp"
#include "dbf/codepage.hpp"
#include "dbf/formats.hpp"
#include "dbf/reader.hpp"

namespace db {

// MariaDB's limits: a name's characters, DECIMAL's digits and decimals.
constexpr std::size_t kMysqlNameChars = 64;
constexpr uint32_t kMysqlDecimalDigits = 65;
constexpr uint32_t kMysqlDecimalScale = 30;

// `name` in backticks, backticks doubled.
std::string mysql_quote(std::string_view name);

// Why `name` (UTF-8) cannot name a table or column there, or "".
std::string mysql_name_fault(std::string_view name);

// The type's name there: VARCHAR(10), DECIMAL(12,2), DATETIME(3), ...
std::string mysql_type_name(SqlType t);

// The digits a number's text (a JSON number: "-12.50", "1.5e10") needs
// before and after the point, leading zeros of the whole part not counted.
struct Digits {
  uint32_t whole = 0;
  uint32_t fraction = 0;
  bool operator==(const Digits&) const = default;
};
Digits digits_of(std::string_view number);

// The number as a literal without an exponent ("1.5e3" -> "1500"), exact,
// appended.
void append_plain_number(std::string_view number, std::string& out);

// The type of an N or F field: DECIMAL(p,s) with p and s from the header,
// widened to `seen`; DOUBLE past DECIMAL's limits, with `note` saying so.
SqlType mysql_decimal(const dbf::Field& field, Digits seen, std::string& note);

// Whether the column is an N or F field, whose DECIMAL needs the digits of
// its stored texts.
bool needs_digits(const dbf::PlannedColumn& column);

// The digits each of `columns` needs, over the selected records: a pass of
// its own before the load. False when the table could not be read.
bool scan_digits(dbf::Source& source, const dbf::Header& header, uint32_t whole_records,
                 const dbf::Selection& selection, const std::vector<dbf::Column>& columns,
                 std::vector<Digits>& out);

// VARCHAR columns turned LONGTEXT where their widths together pass what a
// row of MariaDB holds.
void fit_row(std::vector<SqlType>& types);

// How the rows meet the target table.
enum class MysqlMode : uint8_t {
  Create,    // a new table; refused when one of its name exists
  Replace,   // a new table swapped in for any of its name
  Append,    // into the existing table
  Truncate,  // the same, emptied first, in one transaction
  Upsert,    // the same, rows of a key there updated (ON DUPLICATE KEY UPDATE)
};

// Whether the mode loads into a table there, whose columns must be ours.
constexpr bool into_existing(MysqlMode m) {
  return m != MysqlMode::Create && m != MysqlMode::Replace;
}

struct MysqlTable {
  std::string name;                  // as given, unquoted
  std::vector<std::string> columns;  // the same
  TableDef def;                      // names in backticks (mysql_quote), types
  MysqlMode mode = MysqlMode::Create;
};

// A column of an existing table, as information_schema.COLUMNS gives it.
struct MysqlColumn {
  std::string name;
  std::string data_type;    // DATA_TYPE: varchar, decimal, ...
  std::string column_type;  // COLUMN_TYPE: varchar(10), decimal(5,2), ...
};

// Why the rows cannot go into a table of `found` columns, or "": each of
// ours must be there (in any case) and of our type's kind: any text for
// text, any binary for bytes, DECIMAL of any size for numbers (the server
// refuses a value too wide), else the same type.
std::string mysql_columns_fault(const MysqlTable& t, const std::vector<MysqlColumn>& found);

// The statements before the rows (no `;`): the session's SQL mode, the
// temporary table.
std::vector<std::string> mysql_head(const MysqlTable& t);
// The statements after them: the rows into the target, the temporary
// table dropped.
std::vector<std::string> mysql_tail(const MysqlTable& t);

// `utf8` as a string literal, quotes included, appended: backslash, quote,
// NUL, line ends and Ctrl-Z escaped as the server reads them.
void append_mysql_string(std::string_view utf8, std::string& out);

// Rows as batched multi-row INSERTs into the temporary table; each full
// batch (a statement without `;`) goes to send().
class MysqlRows : public RowWriter {
 public:
  MysqlRows(const dbf::TextDecoder& decoder, const TableDef& table);
  bool row(std::span<const dbf::Value> values) override;
  // The last batch, if any: false when sending failed.
  bool flush();

 protected:
  virtual bool send(std::string_view statement) = 0;

 private:
  void value(const dbf::Value& v, std::size_t column);
  const dbf::TextDecoder& decoder_;
  std::vector<SqlType> types_;
  std::string insert_;  // INSERT INTO ... VALUES
  std::string batch_;
  std::string utf8_;
};

// The script: SET NAMES, the head, the rows, the tail, each statement
// ended by `;` and a line end, written as it goes.
class MysqlScriptWriter : public MysqlRows {
 public:
  // Writes the head at once; `decoder` and `sink` must outlive the writer.
  MysqlScriptWriter(dbf::Sink& sink, const dbf::TextDecoder& decoder, const MysqlTable& table);
  // The last rows and the tail: false when any write failed.
  bool finish();

 protected:
  bool send(std::string_view sql) override;

 private:
  bool statement(std::string_view sql);
  dbf::Sink& sink_;
  MysqlTable table_;
  bool ok_ = true;
};

}  // namespace db
