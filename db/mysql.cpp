/*
 * Builds what a MariaDB or MySQL load sends: column types and CREATE statements, a temporary table
 * for the rows, and the statements that move those rows into the target for each mode. MysqlRows
 * gathers rows into one multi-row INSERT into that temporary table. When the INSERT reaches 1 MiB
 * it goes to send; MysqlScriptWriter implements send by writing each statement, with a semicolon,
 * to a sink. That writer's constructor writes SET NAMES and the head, and finish sends the last
 * batch and then the tail. Decimal types come from field widths widened by scan_digits, a pass
 * over the numbers actually present. fit_row turns VARCHARs into TEXT when a row would be too
 * wide.
 */
#include "db/mysql.hpp"

#include <algorithm>
#include <limits>

#include "dbf/ascii_case.hpp"
#include "dbf/field_types.hpp"

namespace db {
namespace {

// A batch under what every server takes in one statement (MySQL's smallest
// max_allowed_packet default is 4 MiB, MariaDB's 16 MiB); a row longer than
// this goes in a batch of its own.
constexpr std::size_t kBatchBytes = std::size_t{1} << 20;

// The temporary table the rows go into first, and the names a replaced
// table passes through: no name udf gives a table starts with `#`.
constexpr std::string_view kRows = "#udf_rows";

// A row's bytes as MariaDB counts them, and the two limits: the server's
// for all columns (BLOB and TEXT apart), InnoDB's for what a row keeps in
// its page (a VARCHAR past 255 bytes may leave it).
constexpr std::size_t kRowBytes = 65535;
constexpr std::size_t kPageRowBytes = 8126;

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which is the number of
// characters in valid UTF-8.
std::size_t utf8_chars(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; }));
}

// `name` cut to its first `chars` characters (UTF-8).
std::string first_chars(std::string_view name, std::size_t chars) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < name.size(); ++at) {
    // The loop stops on the byte that starts character chars + 1. For "äb" (C3 A4 62) with chars
    // 1, at stops at 2, keeping "ä". A name with fewer characters is kept whole.
    if ((static_cast<uint8_t>(name[at]) & 0xC0) != 0x80 && seen++ == chars) break;
  }
  return std::string(name.substr(0, at));
}

// A name for the table on its way in or out, unique to it: `#new#name`.
std::string passing_name(std::string_view prefix, std::string_view table) {
  // The prefix's characters count against the limit, so the prefix and the cut name together stay
  // within kMysqlNameChars.
  return mysql_quote(std::string(prefix) +
                     first_chars(table, kMysqlNameChars - utf8_chars(prefix)));
}

// `options` before the charset: ENGINE=...
std::string create_sql(std::string_view kind, std::string_view name, const TableDef& t,
                       std::string_view options = "") {
  // A single key column gets PRIMARY KEY inline, and several keys get one table-level clause.
  // options goes straight before DEFAULT CHARSET, so it must end in a space, as "ENGINE=Aria "
  // does.
  std::string out = "CREATE " + std::string(kind) + " " + std::string(name) + " (";
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    out.append(i == 0 ? "\n  " : ",\n  ").append(t.columns[i]).append(" ");
    out.append(mysql_type_name(t.types[i]));
    if (t.keys.size() == 1 && i == t.keys[0]) out.append(" PRIMARY KEY");
  }
  if (t.keys.size() > 1) {
    out.append(",\n  PRIMARY KEY (");
    for (std::size_t k = 0; k < t.keys.size(); ++k) {
      out.append(k == 0 ? "" : ", ").append(t.columns[t.keys[k]]);
    }
    out.append(")");
  }
  return out.append("\n) ").append(options).append("DEFAULT CHARSET=utf8mb4");
}

// How much of a row a column takes: in all, and in InnoDB's page.
struct RowShare {
  std::size_t all = 0;
  std::size_t page = 0;
};

RowShare share_of(SqlType t) {
  switch (t.base) {
    case Base::Varchar: {
      // utf8mb4 counts four bytes per character, so VARCHAR(100) is taken as 400 bytes.
      const std::size_t bytes = std::size_t{4} * t.width;  // utf8mb4
      // Overall this counts the bytes plus two length bytes. In the page it counts the bytes plus
      // one, or 40 once the column passes 255 bytes and may leave the page.
      return {bytes + 2, bytes <= 255 ? bytes + 1 : 40};
    }
    case Base::Text:
    case Base::Bytes:
      return {12, 20};
    case Base::Numeric:
      // A DECIMAL is counted as half its digits plus one: DECIMAL(10,2) takes 6.
      return {t.width / 2 + 1, t.width / 2 + 1};
    default:
      return {8, 8};
  }
}

// The exponent of a JSON number's text, clamped far past any limit.
int64_t exponent_of(std::string_view e) {
  int64_t v = 0;
  const bool minus = !e.empty() && e.front() == '-';
  // Only digits count, so a '+' or '-' is skipped here; the sign is read above. "-3" gives -3, and
  // "+12" gives 12.
  for (const char c : e) {
    if (c >= '0' && c <= '9') v = std::min<int64_t>(v * 10 + (c - '0'), 100000);
  }
  return minus ? -v : v;
}

// A number's digits without sign, point or exponent, and where the point
// goes among them.
struct Mantissa {
  std::string digits;
  int64_t point = 0;
  bool minus = false;
};

// "-1.25e2" gives digits "125", point 3, minus set. "0.05" gives digits "005", point 1, and then
// "05" with point 0.
Mantissa mantissa_of(std::string_view number) {
  Mantissa m;
  m.minus = !number.empty() && number.front() == '-';
  if (m.minus) number.remove_prefix(1);
  const std::size_t e = number.find_first_of("eE");
  const int64_t exponent = e == std::string_view::npos ? 0 : exponent_of(number.substr(e + 1));
  number = number.substr(0, e);
  const std::size_t dot = number.find('.');
  m.digits = std::string(number.substr(0, dot));
  m.point = static_cast<int64_t>(m.digits.size()) + exponent;
  if (dot != std::string_view::npos) m.digits.append(number.substr(dot + 1));
  // Leading zeros take no digit of the whole part.
  while (m.point > 0 && !m.digits.empty() && m.digits.front() == '0') {
    m.digits.erase(0, 1);
    --m.point;
  }
  return m;
}

uint32_t clamp32(int64_t v) {
  // A negative count becomes 0, and a very large one is held at INT32_MAX.
  return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max()));
}

// The DATA_TYPE words a column of ours may meet in an existing table.
std::vector<std::string_view> kinds_taking(Base b) {
  switch (b) {
    case Base::Text:
    case Base::Varchar:
      return {"char", "varchar", "tinytext", "text", "mediumtext", "longtext"};
    case Base::Bytes:
      return {"binary", "varbinary", "tinyblob", "blob", "mediumblob", "longblob"};
    case Base::Numeric:
      return {"decimal"};
    case Base::Integer:
      return {"int"};
    case Base::Bigint:
      return {"bigint"};
    case Base::Double:
      return {"double"};
    case Base::Date:
      return {"date"};
    case Base::Timestamp:
      return {"datetime"};
    case Base::Boolean:
      return {"tinyint"};
  }
  return {};
}

void append_hex_literal(std::string_view hex, std::string& out) {
  out.append("X'").append(hex).append("'");
}

}  // namespace

std::string mysql_quote(std::string_view name) {
  // A backtick inside the name is doubled: a`b becomes `a``b`.
  std::string out = "`";
  for (const char c : name) {
    if (c == '`') out += '`';
    out += c;
  }
  return out + '`';
}

// Returns the first fault found, or the empty text for an acceptable name. Length is measured in
// UTF-8 characters, not bytes.
std::string mysql_name_fault(std::string_view name) {
  if (name.empty()) return "is empty";
  if (utf8_chars(name) > kMysqlNameChars) {
    return "is longer than MariaDB's " + std::to_string(kMysqlNameChars) + " characters";
  }
  if (name.back() == ' ') return "ends in a blank, which MariaDB refuses";
  if (name.find('\0') != std::string_view::npos) return "holds a NUL";
  return {};
}

std::string mysql_type_name(SqlType t) {
  switch (t.base) {
    case Base::Varchar:
      return "VARCHAR(" + std::to_string(t.width) + ")";
    case Base::Bytes:
      return "LONGBLOB";
    case Base::Numeric:
      // No bounds (a header of more decimals than digits): the widest.
      if (t.width == 0) {
        // The scale is capped at kMysqlDecimalScale as well.
        return "DECIMAL(" + std::to_string(kMysqlDecimalDigits) + "," +
               std::to_string(std::min(t.scale, kMysqlDecimalScale)) + ")";
      }
      return "DECIMAL(" + std::to_string(t.width) + "," + std::to_string(t.scale) + ")";
    case Base::Integer:
      return "INT";
    case Base::Bigint:
      return "BIGINT";
    case Base::Double:
      return "DOUBLE";
    case Base::Date:
      return "DATE";
    case Base::Timestamp:
      // Three decimals of seconds keep the milliseconds.
      return "DATETIME(3)";
    case Base::Boolean:
      return "BOOLEAN";
    default:
      return "LONGTEXT";
  }
}

Digits digits_of(std::string_view number) {
  const Mantissa m = mantissa_of(number);
  const auto size = static_cast<int64_t>(m.digits.size());
  // Returns whole and fraction digit counts, each clamped to 0 and up. "1e-3" has digits "1" and
  // point -2, so it gives 0 whole digits and 3 decimals. "-1.25e2" gives 3 whole digits and 0
  // decimals.
  return {clamp32(m.point), clamp32(size - m.point)};
}

void append_plain_number(std::string_view number, std::string& out) {
  // Text without an exponent passes unchanged; only exponent forms are rewritten in plain digits.
  if (number.find_first_of("eE") == std::string_view::npos) {
    out.append(number);
    return;
  }
  const Mantissa m = mantissa_of(number);
  const auto size = static_cast<int64_t>(m.digits.size());
  // Any all-zero mantissa ("0e5", "-0.0E1") gives "0", without a sign.
  if (m.digits.find_first_not_of('0') == std::string::npos) {
    out += '0';
    return;
  }
  if (m.minus) out += '-';
  // "-2.5e-3" has digits "25" and point -2, which gives "-0.0025".
  if (m.point <= 0) {
    out.append("0.").append(static_cast<std::size_t>(-m.point), '0').append(m.digits);
    return;
  }
  const auto whole = static_cast<std::size_t>(std::min(m.point, size));
  out.append(m.digits, 0, whole);
  if (m.point > size) out.append(static_cast<std::size_t>(m.point - size), '0');
  // "1.5E3" (point 4, size 2) gives "1500"; "1.25e1" (point 2, size 3) gives "12.5".
  if (m.point < size) out.append(".").append(m.digits, whole);
}

SqlType mysql_decimal(const dbf::Field& field, Digits seen, std::string& note) {
  const uint32_t point = field.decimals > 0 ? 1 : 0;
  // The field's whole digits are its width less the decimals and the point: width 10 with 2
  // decimals gives 7. If the width leaves no room, this is 0.
  const uint32_t whole =
      field.width > field.decimals + point ? field.width - field.decimals - point : 0;
  const uint32_t scale = std::max<uint32_t>(field.decimals, seen.fraction);
  // With 9 whole digits and 3 decimals seen, the result is max(7, 9, 1) + 3 = 12, so
  // DECIMAL(12,3). There is always at least one whole digit.
  const uint32_t digits = std::max({whole, seen.whole, 1U}) + scale;
  if (digits <= kMysqlDecimalDigits && scale <= kMysqlDecimalScale) {
    return {Base::Numeric, digits, scale};
  }
  note = "needs DECIMAL(" + std::to_string(digits) + "," + std::to_string(scale) +
         "), past MariaDB's " + std::to_string(kMysqlDecimalDigits) + " digits and " +
         std::to_string(kMysqlDecimalScale) + " decimals: DOUBLE, which keeps about 15 digits";
  return {Base::Double};
}

bool needs_digits(const dbf::PlannedColumn& column) {
  // Only columns taken straight from a Number field get the digit scan.
  return column.source == dbf::ColumnSource::Field && column.field != nullptr &&
         dbf::field_type(*column.field) == dbf::FieldType::Number;
}

namespace {

// A RowWriter that writes nothing; for each column it keeps the most whole and fractional digits
// seen among Number values.
class DigitScan : public RowWriter {
 public:
  explicit DigitScan(std::size_t columns) : RowWriter(columns), seen_(columns) {}
  bool row(std::span<const dbf::Value> values) override {
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (values[i].kind != dbf::Kind::Number) continue;
      const Digits d = digits_of(values[i].text);
      seen_[i].whole = std::max(seen_[i].whole, d.whole);
      seen_[i].fraction = std::max(seen_[i].fraction, d.fraction);
    }
    return true;
  }
  std::vector<Digits> seen_;
};

}  // namespace

bool scan_digits(dbf::Source& source, const dbf::Header& header, uint32_t whole_records,
                 const dbf::Selection& selection, const std::vector<dbf::Column>& columns,
                 std::vector<Digits>& out) {
  DigitScan scan(columns.size());
  // Every selected row is read just to measure it. out gets the maxima whether or not the read
  // succeeded, and the result reports the read.
  const LoadResult r = load_rows(source, header, whole_records, selection, columns, scan);
  out = std::move(scan.seen_);
  return r.read_ok;
}

void fit_row(std::vector<SqlType>& types) {
  RowShare sum;
  for (const SqlType t : types) {
    const RowShare s = share_of(t);
    sum.all += s.all;
    sum.page += s.page;
  }
  // Both sums must be within their limits. For example, 20 VARCHAR(100) columns give 8040 bytes
  // overall and 800 in the page, which fits, while 200 of them give 80400 bytes overall, which
  // does not.
  if (sum.all <= kRowBytes && sum.page <= kPageRowBytes) return;
  for (SqlType& t : types) {
    // When the row does not fit, every VARCHAR becomes TEXT and loses its width, not only as many
    // as the limits need.
    if (t.base == Base::Varchar) t = {Base::Text};
  }
}

std::string mysql_columns_fault(const MysqlTable& t, const std::vector<MysqlColumn>& found) {
  // An empty column list is taken to mean that the table does not exist.
  if (found.empty()) return "there is no table " + t.name + " to load into";
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    // Names are compared ignoring ASCII case. Only our columns are checked, so extra columns in
    // the existing table pass. The first mismatch found is returned.
    const std::string ours = dbf::ascii_lower(t.columns[i]);
    const auto there = std::find_if(found.begin(), found.end(), [&ours](const MysqlColumn& c) {
      return dbf::ascii_lower(c.name) == ours;
    });
    if (there == found.end()) return t.name + " has no column " + t.columns[i];
    const auto kinds = kinds_taking(t.def.types[i].base);
    if (std::find(kinds.begin(), kinds.end(), dbf::ascii_lower(there->data_type)) == kinds.end()) {
      return "column " + t.columns[i] + " of " + t.name + " is " + there->column_type + ", ours " +
             mysql_type_name(t.def.types[i]);
    }
  }
  return {};
}

std::vector<std::string> mysql_head(const MysqlTable& t) {
  // Strict for every engine: a value the column cannot hold is an error,
  // never cut short; and no mode that reads backslashes or quotes otherwise.
  // The rows' own table in Aria, which takes them about a third faster than
  // InnoDB; a server without it (MySQL) uses its default engine instead.
  return {"SET SESSION sql_mode = 'STRICT_ALL_TABLES'",
          create_sql("TEMPORARY TABLE", mysql_quote(kRows), t.def, "ENGINE=Aria ")};
}

std::vector<std::string> mysql_tail(const MysqlTable& t) {
  // Every mode moves the rows out of the temporary table with a SELECT and then drops that table.
  const std::string rows = mysql_quote(kRows);
  const std::string select = " SELECT * FROM " + rows;
  const std::string insert = "INSERT INTO " + t.def.name + " (" + column_list(t.def) + ")";
  std::vector<std::string> out;
  switch (t.mode) {
    case MysqlMode::Create:
      out.push_back(create_sql("TABLE", t.def.name, t.def) + select);
      break;
    case MysqlMode::Replace: {
      // Replace builds the full table under a #new# name first. The first DROP clears what an
      // earlier, broken run left. The single RENAME then moves any existing table to #old# and the
      // new one into place, and IF EXISTS keeps a target that does not exist yet from failing it.
      const std::string fresh = passing_name("#new#", t.name);
      const std::string old = passing_name("#old#", t.name);
      out.push_back("DROP TABLE IF EXISTS " + fresh + ", " + old);
      out.push_back(create_sql("TABLE", fresh, t.def) + select);
      out.push_back("RENAME TABLE IF EXISTS " + t.def.name + " TO " + old + ", " + fresh + " TO " +
                    t.def.name);
      out.push_back("DROP TABLE IF EXISTS " + old);
      break;
    }
    case MysqlMode::Append:
      out.push_back(insert + select);
      break;
    case MysqlMode::Truncate:
      // DELETE, unlike TRUNCATE, does not commit by itself, so emptying the table and inserting
      // the rows commit together.
      out.insert(out.end(),
                 {"START TRANSACTION", "DELETE FROM " + t.def.name, insert + select, "COMMIT"});
      break;
    case MysqlMode::Upsert: {
      std::string update;
      for (const std::string& c : t.def.columns) {
        // Every column, keys included, takes the incoming value: a row whose key already exists
        // has all of its values overwritten.
        update.append(update.empty() ? "" : ", ").append(c).append(" = VALUES(").append(c) += ')';
      }
      out.push_back(insert + select + " ON DUPLICATE KEY UPDATE " + update);
      break;
    }
  }
  out.push_back("DROP TEMPORARY TABLE " + rows);
  return out;
}

// Backslash escapes are used, which the sql_mode set in mysql_head leaves in force. Control-Z
// becomes \Z, and NUL becomes \0.
void append_mysql_string(std::string_view utf8, std::string& out) {
  out += '\'';
  for (const char c : utf8) {
    switch (c) {
      case '\0':
        out.append("\\0");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\x1a':
        out.append("\\Z");
        break;
      case '\\':
      case '\'':
        out += '\\';
        out += c;
        break;
      default:
        out += c;
    }
  }
  out += '\'';
}

MysqlRows::MysqlRows(const dbf::TextDecoder& decoder, const TableDef& table)
    : RowWriter(table.columns.size()),
      decoder_(decoder),
      types_(table.types),
      insert_("INSERT INTO " + mysql_quote(kRows) + " VALUES\n") {}

bool MysqlRows::row(std::span<const dbf::Value> values) {
  // The first row of a batch starts the INSERT, and later rows follow it after ",\n".
  batch_.append(batch_.empty() ? insert_ : std::string_view(",\n"));
  batch_ += '(';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) batch_ += ',';
    value(values[i], i);
  }
  batch_ += ')';
  // The batch is sent once it reaches kBatchBytes, so it can pass that by up to one row.
  return batch_.size() < kBatchBytes || flush();
}

bool MysqlRows::flush() {
  // An empty batch sends nothing and counts as success.
  if (batch_.empty()) return true;
  const bool ok = send(batch_);
  batch_.clear();
  return ok;
}

void MysqlRows::value(const dbf::Value& v, std::size_t column) {
  const SqlType t = types_[column];
  // A value the column cannot hold goes in as NULL.
  if (!fits(v, t, column)) {
    batch_.append("NULL");
    return;
  }
  switch (t.base) {
    case Base::Bytes:
      if (v.kind == dbf::Kind::Hex) {
        append_hex_literal(v.text, batch_);
      } else {
        std::string hex;
        dbf::hex_text(v.text, hex);
        append_hex_literal(hex, batch_);
      }
      return;
    case Base::Numeric:
      append_plain_number(v.text, batch_);
      return;
    case Base::Date:
    case Base::Timestamp:
      // Dates and timestamps go in quotes, as their text stands.
      batch_ += '\'';
      batch_.append(v.text);
      batch_ += '\'';
      return;
    default:
      break;
  }
  if (v.kind != dbf::Kind::Text) {
    batch_.append(v.text);  // numbers and truth as they are
    return;
  }
  utf8_.clear();
  // Text is decoded to UTF-8, and each value with bytes the code page lacks is counted for its
  // column.
  if (decoder_.append(v.text, utf8_) > 0) count_undecoded(column);
  append_mysql_string(utf8_, batch_);
}

MysqlScriptWriter::MysqlScriptWriter(dbf::Sink& sink, const dbf::TextDecoder& decoder,
                                     const MysqlTable& table)
    : MysqlRows(decoder, table.def), sink_(sink), table_(table) {
  // SET NAMES comes before anything else, so the string literals that follow are read as utf8mb4.
  statement("SET NAMES utf8mb4");
  for (const std::string& s : mysql_head(table_)) statement(s);
}

bool MysqlScriptWriter::statement(std::string_view sql) {
  // After one failed write, every later statement writes nothing and returns false.
  ok_ = ok_ && sink_.write(sql) && sink_.write(";\n");
  return ok_;
}

bool MysqlScriptWriter::send(std::string_view sql) { return statement(sql); }

bool MysqlScriptWriter::finish() {
  // The last partial batch must reach the temporary table before the tail copies its rows out. If
  // sending it fails, no tail is written.
  if (!flush()) return false;
  for (const std::string& s : mysql_tail(table_)) statement(s);
  return ok_;
}

}  // namespace db
