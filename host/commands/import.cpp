// udf import: a table made from CSV, JSON Lines or a SQLite query through
// the DBF library's writer. Types come from --fields, or from a first pass over the file
// (dbf::Inference); the second pass streams the records out, so memory
// stays the same whatever the file's size.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "dbf/ascii_case.hpp"
#include "dbf/dbv.hpp"
#include "dbf/layout.hpp"
#include "dbf/text_rows.hpp"
#include "dbf/text_values.hpp"
#include "dbf/writer.hpp"
#if defined(UDF_HAVE_SQLITE)
#include "db/sqlite_rows.hpp"
#endif
#include "host/cli/options.hpp"
#include "host/cli/table_output.hpp"
#include "host/common/messages.hpp"
#include "host/common/status.hpp"

namespace udf::host {
namespace {

constexpr const char* kHelp =
    R"help(Makes a table from a CSV file (RFC 4180, UTF-8, a header row of names)
or JSON Lines (one flat object a line; --format jsonl, or a .jsonl or .ndjson
file), or the rows of a SQLite query (--sqlite FILE --query "SELECT ...",
or --table NAME for all of a table's). --fields names each field and its
type, in the order of the table:
  "NAME C(40),BORN D,BIRTH packed,NOTES dbv,PRICE N(10,2)"
(C(W), N(W,D), F(W,D), D, L, M, I, B, Y, T; packed: a packed date in C(3);
dbv: a memo in the DBV file beside the table, its pointer in C(6)). Each
name is a column of the source, in any case. Without --fields the file is
read twice: the first pass infers the types (whole numbers to N of the
width they need, up to 18 digits; decimals to N with the decimals they
need, up to N(20,10); ISO dates to D; ISO date-times to T; true and false
to L; other text to C of the longest value in bytes of the code page, or M
past 254 bytes). An empty value is a blank. Standard input ('-') is read
once, so it needs --fields.

A SQLite database is opened read-only and never changed: the query must be
one statement that only reads, and it runs once a pass. Its values are read
as their text (integers and reals as numbers, NULL as a blank), so types
are inferred as from CSV; the columns' declared types are not used. A BLOB
is refused: cast it in the query to what the field should hold.

--dialect dbase3|dbase4|foxpro|vfp (dbase3 by default; where a type needs
another, the first that holds it, and a note says so); a type the dialect
lacks is refused. --encoding NAME is the table's code page (1252 by
default): its language-driver byte and a .cpg file beside it say so. A value
that does not fit its field is refused, naming the line (or row) and field;
with --lossy a character the code page lacks is written as '?', counted in
a warning. The table and its memo, DBV and .cpg files are written as udf copy
writes them: whole or not at all, an existing table replaced only with
--force.

Examples:
  printf 'NAME,BORN,PRICE\nAda,1815-12-10,12.50\n' > names.csv
  udf import names.csv -o names.dbf
  udf import names.csv -o names4.dbf --fields "NAME C(20),BORN packed,PRICE N(8,2)" --dialect dbase4
  udf import --sqlite tests/fixtures/shop.sqlite --query "SELECT id, name, price FROM items WHERE price > 1" -o items.dbf)help";

// The command's options, filled in by CLI11 in setup and then read only by run_import.
struct Args {
  std::string source;
  std::string output;
  std::string fields;
  std::string dialect;
  // A code page name, opened by dbf::TextEncoder::open; UTF-8 is also accepted there.
  std::string encoding = "1252";
  std::string format;
  std::string sqlite;  // a database, the source instead of a file of text
  std::string query;
  // With --sqlite only: a table whose rows are all read, the other choice to --query.
  std::string table;
  bool force = false;
  bool lossy = false;
};

// What messages about the source name.
const std::string& origin(const Args& a) { return a.sqlite.empty() ? a.source : a.sqlite; }

// A field of the table and the source column it takes.
struct Column {
  std::string name;
  dbf::FieldSpec type;
  std::string source;  // the column's name in the source
};

// A DBF field name from a column's: ASCII letters, digits and '_', upper
// case, ten at most, unique.
std::string field_name(std::string_view column, std::map<std::string, int>& taken) {
  // Each byte that is not an ASCII letter or digit becomes '_', so a two-byte UTF-8 "é" gives
  // "__". Bytes past the length limit are dropped, and an empty result becomes "F".
  std::string name;
  for (const char c : column) {
    if (name.size() == dbf::kMaxNameLength) break;
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    name += ok ? c : '_';
  }
  name = dbf::ascii_upper(name.empty() ? "F" : name);
  // taken counts each name's uses, so a second use gets a suffix, shortened to fit. With ten
  // bytes, a second "CUSTOMERID" becomes "CUSTOMER_2", and the loop goes on while that name is
  // taken too.
  for (int n = ++taken[name]; n > 1; n = ++taken[name]) {
    const std::string suffix = "_" + std::to_string(n);
    name.resize(std::min(name.size(), dbf::kMaxNameLength - suffix.size()));
    name += suffix;
  }
  return name;
}

// "A C(4),B N(8,2)" at its commas outside parentheses.
std::vector<std::string_view> split_fields(std::string_view list) {
  std::vector<std::string_view> out;
  int depth = 0;
  std::size_t start = 0;
  // depth keeps the comma inside "N(8,2)" from splitting. The last index equals the size, which
  // closes the final piece, and empty pieces such as those of ",," are dropped.
  for (std::size_t i = 0; i <= list.size(); ++i) {
    if (i == list.size() || (list[i] == ',' && depth == 0)) {
      if (i > start) out.push_back(list.substr(start, i - start));
      start = i + 1;
    } else if (list[i] == '(') {
      ++depth;
    } else if (list[i] == ')') {
      --depth;
    }
  }
  return out;
}

// The columns --fields names: kGoOn, or the status after the message.
int named_columns(const Args& a, const std::vector<std::string>& header, std::vector<Column>& out) {
  // Field names are made unique within this one list.
  std::map<std::string, int> taken;
  for (std::string_view one : split_fields(a.fields)) {
    while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
    // The first space splits the name from the type text, which field_spec parses.
    const std::size_t space = one.find(' ');
    if (space == std::string_view::npos) {
      return usage_error("--fields: \"" + std::string(one) + "\" names no type", "import");
    }
    std::string why;
    const auto type = dbf::field_spec(one.substr(space + 1), why);
    if (!type) return usage_error("--fields: " + why, "import");
    const std::string name(one.substr(0, space));
    // Only a known header is checked: JSON Lines and standard input give an empty header, so their
    // names are checked only as rows arrive.
    if (!header.empty() && std::none_of(header.begin(), header.end(), [&](const std::string& h) {
          return dbf::ascii_upper(h) == dbf::ascii_upper(name);
        })) {
      return bad_input(origin(a), "--fields " + name + ": no column of that name");
    }
    // The DBF name is made from the --fields name, and the name as written stays the source column
    // to match.
    out.push_back({field_name(name, taken), *type, name});
  }
  return kGoOn;
}

// The source's rows for a pass: a file of text, or a SQLite query's rows,
// both as the text of each column.
class Source {
 public:
  // kGoOn, or the status after the message.
  int open(const Args& a, dbf::TextRows::Format format) {
#if defined(UDF_HAVE_SQLITE)
    // A database source is chosen before any file, and SOURCE is empty then, as check_source
    // ensures.
    if (!a.sqlite.empty()) {
      // SQLite would name a missing file only as "unable to open".
      if (!std::filesystem::is_regular_file(a.sqlite)) return bad_input(a.sqlite, "no such file");
      sql_ = std::make_unique<db::SqliteRows>();
      const std::string why =
          sql_->open(a.sqlite, a.table.empty() ? a.query : db::select_all_from(a.table));
      return why.empty() ? kGoOn : bad_input(a.sqlite, why);
    }
#endif
    if (a.source == "-") {
      // Standard input can be read once, so run_import allows it only when --fields is given.
      rows_ = std::make_unique<dbf::TextRows>(stdin, format);
      return kGoOn;
    }
    // Binary mode leaves line ends and bytes as they are for TextRows.
    file_.reset(std::fopen(a.source.c_str(), "rb"));
    if (!file_) return bad_input(origin(a), "cannot be opened");
    rows_ = std::make_unique<dbf::TextRows>(file_.get(), format);
    return kGoOn;
  }
#if defined(UDF_HAVE_SQLITE)
// Uses the query's rows when a database was opened, and the text rows otherwise.
#define UDF_EITHER(text, sql) (sql_ ? (sql) : (text))
#else
#define UDF_EITHER(text, sql) (text)
#endif
  [[nodiscard]] const std::vector<std::string>& names() const {
    return UDF_EITHER(rows_->names(), sql_->names());
  }
  bool next(std::vector<std::string>& values) {
    return UDF_EITHER(rows_->next(values), sql_->next(values));
  }
  [[nodiscard]] const std::string& why() const { return UDF_EITHER(rows_->why(), sql_->why()); }
  // Where the last row began: its line, or its row of the query's.
  [[nodiscard]] std::string where() const {
    return UDF_EITHER("line " + std::to_string(rows_->line()),
                      "row " + std::to_string(sql_->row()));
  }
#undef UDF_EITHER

 private:
  // Members are destroyed in reverse order, so rows_ goes before the FILE it reads, which fclose
  // then closes.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, std::fclose};
  std::unique_ptr<dbf::TextRows> rows_;
#if defined(UDF_HAVE_SQLITE)
  std::unique_ptr<db::SqliteRows> sql_;
#endif
};

// The first pass: each column's type from its values.
int infer_columns(const Args& a, dbf::TextRows::Format format, const dbf::TextEncoder& encoder,
                  std::vector<Column>& out) {
  Source src;
  if (const int s = src.open(a, format); s != kGoOn) return s;
  // One Inference per named column, grown when a row has more values than that.
  std::vector<dbf::Inference> seen(src.names().size());
  std::vector<std::string> values;
  std::string bytes;
  while (src.next(values)) {
    seen.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      bytes.clear();
      // What counts is a value's length in bytes of the table's code page, which sets the width of
      // C fields.
      encoder.append(values[i], bytes);
      seen[i].see(values[i], bytes.size());
    }
  }
  // A read error is found only after next returns false.
  if (!src.why().empty()) return bad_input(origin(a), src.why());
  std::map<std::string, int> taken;
  // Fields are made only for named columns.
  for (std::size_t i = 0; i < src.names().size(); ++i) {
    out.push_back({field_name(src.names()[i], taken), seen[i].type(), src.names()[i]});
  }
  if (out.empty()) return bad_input(origin(a), "holds no columns");
  return kGoOn;
}

// The dialect: --dialect, else the first that holds every type, said in a
// note. kGoOn, or the status after the message.
int choose_dialect(const Args& a, const std::vector<Column>& cols, dbf::WriteDialect& out) {
  // Returns the first column whose type letter the dialect's type list lacks, or null when the
  // dialect takes every column.
  const auto holds = [&cols](dbf::WriteDialect d) -> const Column* {
    for (const auto& c : cols) {
      if (dbf::dialect_row(d).types.find(c.type.type) == std::string_view::npos) return &c;
    }
    return nullptr;
  };
  if (!a.dialect.empty()) {
    // The values of --dialect are limited to dialect_words by IsMember in setup.
    out = *dbf::dialect_named(a.dialect);
    if (const Column* c = holds(out)) {
      return bad_input(origin(a), "field " + c->name + " is of type " +
                                      std::string(1, c->type.type) + ", which " + a.dialect +
                                      " tables do not hold" +
                                      (c->type.type == 'T' ? " (name it D in --fields)" : "") +
                                      "; nothing written");
    }
    return kGoOn;
  }
  // Dialects are tried in this order, and the first one that takes every type wins. Only a choice
  // other than dbase3 gets a note.
  for (const auto d : {dbf::WriteDialect::Dbase3, dbf::WriteDialect::Dbase4,
                       dbf::WriteDialect::FoxPro, dbf::WriteDialect::VisualFoxPro}) {
    if (holds(d) != nullptr) continue;
    out = d;
    if (d != dbf::WriteDialect::Dbase3) {
      error_line("udf: note: " + a.output + ": written as " +
                 std::string(dbf::dialect_row(d).word) +
                 ", the first dialect that holds every field's type");
    }
    return kGoOn;
  }
  return bad_input(origin(a), "no dialect holds every field's type");
}

dbf::Layout layout_of(const std::vector<Column>& cols, dbf::WriteDialect d, uint8_t driver) {
  dbf::Layout l;
  for (const auto& c : cols) {
    dbf::Field f;
    f.name = c.name;
    f.type = c.type.type;
    // In Visual FoxPro a memo field is 4 bytes wide; every other field keeps the width from its
    // spec.
    f.width = c.type.type == 'M' && d == dbf::WriteDialect::VisualFoxPro ? 4 : c.type.width;
    f.decimals = c.type.decimals;
    l.fields.push_back(std::move(f));
  }
  // The version byte is chosen from the dialect and the fields, so the fields must be complete
  // first.
  l.version = dbf::version_for(d, l.fields);
  l.language_driver = driver;
  l.updated = today();
  // lay_out completes the layout; RecordMaker then reads each field's offset and the record size
  // from it.
  dbf::lay_out(l);
  return l;
}

// Where each column's value is in a row of the source: found by name, in
// any case, once the source has named it.
class Lookup {
 public:
  // Every position starts at kNone until the source names the column.
  explicit Lookup(const std::vector<Column>& cols) : cols_(cols), at_(cols.size(), kNone) {}
  std::string_view value(std::size_t k, const std::vector<std::string>& names,
                         const std::vector<std::string>& values) {
    // Looked up until found and then cached, so a JSON Lines key that first appears in a later row
    // is found then.
    if (at_[k] == kNone) {
      for (std::size_t i = 0; i < names.size() && at_[k] == kNone; ++i) {
        if (dbf::ascii_upper(names[i]) == dbf::ascii_upper(cols_[k].source)) at_[k] = i;
      }
    }
    // A column never found, or a row too short, gives an empty value, which is written as a blank.
    return at_[k] < values.size() ? std::string_view(values[at_[k]]) : std::string_view();
  }

 private:
  static constexpr std::size_t kNone = SIZE_MAX;
  const std::vector<Column>& cols_;
  std::vector<std::size_t> at_;
};

// The record of one row: empty, or why a value does not fit.
class RecordMaker {
 public:
  RecordMaker(const Args& a, const std::vector<Column>& cols, const dbf::Layout& l,
              const dbf::TextEncoder& encoder, dbf::MemoWriter* memos, dbf::DbvWriter* dbv)
      : a_(a), cols_(cols), l_(l), encoder_(encoder), memos_(memos), dbv_(dbv), lookup_(cols) {}

  std::string make(const std::vector<std::string>& names, const std::vector<std::string>& values,
                   std::vector<uint8_t>& rec) {
    // The record starts all spaces, so each field begins blank.
    rec.assign(l_.record_size, ' ');
    for (std::size_t k = 0; k < cols_.size(); ++k) {
      const dbf::Field& f = l_.fields[k];
      const std::span<uint8_t> to(rec.data() + f.offset, f.width);
      const std::string_view text = lookup_.value(k, names, values);
      const dbf::Misfit m = put(cols_[k].type, f, text, to);
      // The first value that does not fit stops the record, and write_table then stops the whole
      // table.
      if (m != dbf::Misfit::None) {
        return "field " + f.name + ": the value " + std::string(dbf::misfit_text(m));
      }
    }
    return {};
  }
  // Counts the characters written as '?' under --lossy, for the warning after commit.
  std::size_t lacked = 0;

 private:
  dbf::Misfit put(const dbf::FieldSpec& t, const dbf::Field& f, std::string_view text,
                  std::span<uint8_t> to) {
    // Plain values, and empty memo or DBV texts, take the plain path; an empty memo gets block 0.
    if ((t.type != 'M' && t.holds != dbf::Holds::DbvPointer) || text.empty()) {
      if (t.type == 'M') return dbf::put_memo_block(0, to);
      return dbf::put_value(t, text, encoder_, a_.lossy, to, lacked);
    }
    bytes_.clear();
    // append returns how many characters the code page lacks; without --lossy any one of them
    // refuses the value.
    const std::size_t n = encoder_.append(text, bytes_);
    if (n > 0 && !a_.lossy) return dbf::Misfit::NotInCodePage;
    lacked += n;
    // The memo text is added to the memo file, and its block number goes into the field.
    if (t.type == 'M') return dbf::put_memo_block(memos_->add(bytes_), to);
    const std::string pointer = dbf::dbv::pointer_bytes(dbv_->add(bytes_));
    std::copy(pointer.begin(), pointer.end(), to.begin());
    return f.width >= pointer.size() ? dbf::Misfit::None : dbf::Misfit::TooWide;
  }

  const Args& a_;
  const std::vector<Column>& cols_;
  const dbf::Layout& l_;
  const dbf::TextEncoder& encoder_;
  dbf::MemoWriter* memos_;
  dbf::DbvWriter* dbv_;
  Lookup lookup_;
  std::string bytes_;
};

// type 0 matches any type; holds picks value fields or DBV pointers, so has(cols, 'M') counts only
// value memo fields.
bool has(const std::vector<Column>& cols, char type, dbf::Holds holds = dbf::Holds::Value) {
  return std::any_of(cols.begin(), cols.end(), [&](const Column& c) {
    return (type == 0 || c.type.type == type) && c.type.holds == holds;
  });
}

// The second pass: the records written. kExitOk, or the status after the
// message.
int write_table(const Args& a, dbf::TextRows::Format format, const std::vector<Column>& cols,
                dbf::WriteDialect d, const dbf::TextEncoder& encoder) {
  const dbf::Layout l = layout_of(cols, d, dbf::driver_for(encoder.code_page()));
  OutputSet set;
  // The paths go in this order: table, memo, DBV, .cpg. The set.at indices below follow it, so the
  // DBV index moves up by one when there is a memo file.
  std::vector<std::string> paths{a.output};
  const bool memo = has(cols, 'M');
  const bool dbv = has(cols, 0, dbf::Holds::DbvPointer);
  const bool fpt = dbf::dialect_row(d).memo == dbf::memo::Format::FoxPro;
  if (memo) paths.push_back(beside(a.output, fpt ? dbf::kFptExtension : dbf::kDbtExtension));
  if (dbv) paths.push_back(beside(a.output, dbf::kDbvExtension));
  paths.push_back(beside(a.output, dbf::kCpgExtension));
  // Standard input counts as an empty name. Each output is checked against the source file and the
  // database, and an existing file is replaced only with --force.
  const std::vector<std::string> inputs{a.source == "-" ? std::string() : a.source, a.sqlite};
  for (const auto& p : paths) {
    if (const std::string why = set.add(p, inputs, a.force); !why.empty()) return bad_input(p, why);
  }
  OutputFileSink table_sink(set.at(0));
  dbf::TableWriter table(table_sink, dbf::header_for(l));
  std::unique_ptr<OutputFileSink> memo_sink;
  std::unique_ptr<dbf::MemoWriter> memos;
  if (memo) {
    memo_sink = std::make_unique<OutputFileSink>(set.at(1));
    memos = std::make_unique<dbf::MemoWriter>(*memo_sink, dbf::dialect_row(d).memo);
  }
  std::unique_ptr<OutputSink> dbv_sink;
  std::unique_ptr<dbf::DbvWriter> dbvs;
  if (dbv) {
    dbv_sink = std::make_unique<OutputSink>(set.at(memo ? 2 : 1));
    dbvs = std::make_unique<dbf::DbvWriter>(*dbv_sink);
  }
  // The second pass opens the source anew and reads it from its start.
  Source src;
  if (const int s = src.open(a, format); s != kGoOn) return s;
  RecordMaker maker(a, cols, l, encoder, memos.get(), dbvs.get());
  std::vector<std::string> values;
  std::vector<uint8_t> rec;
  while (src.next(values)) {
    if (const std::string why = maker.make(src.names(), values, rec); !why.empty()) {
      // Returning before commit leaves every output unwritten, as the message says.
      return bad_input(origin(a), src.where() + ", " + why + "; nothing written");
    }
    // A failed add stops reading; finish and commit below decide the outcome.
    if (!table.add(rec)) break;
  }
  if (!src.why().empty()) return bad_input(origin(a), src.why() + "; nothing written");
  // The .cpg file is always the last path.
  Output& cpg = set.at(paths.size() - 1);
  if (!table.finish() || (memos && !memos->finish()) ||
      !cpg.write(dbf::cpg_text(encoder.code_page()) + "\r\n")) {
    return bad_input(a.output, "could not be written");
  }
  // All files are committed together; failed names the one that could not be.
  if (std::string failed, why; !set.commit(failed, why)) return bad_input(failed, why);
  if (maker.lacked > 0) {
    error_line("udf: warning: " + a.output + ": " + std::to_string(maker.lacked) +
               " characters the code page lacks written as '?'");
  }
  // The count comes from the writer, so it counts the records actually added.
  std::printf("%u records written to %s\n", table.records(), a.output.c_str());
  return kExitOk;
}

dbf::TextRows::Format format_of(const Args& a) {
  // An explicit --format wins. Otherwise the extension is compared in any case: "DATA.NDJSON"
  // reads as JSON Lines, and anything else as CSV.
  if (a.format == "jsonl") return dbf::TextRows::Format::JsonLines;
  if (a.format == "csv") return dbf::TextRows::Format::Csv;
  const std::string ext = dbf::ascii_lower(std::filesystem::path(a.source).extension().string());
  return ext == ".jsonl" || ext == ".ndjson" ? dbf::TextRows::Format::JsonLines
                                             : dbf::TextRows::Format::Csv;
}

// The source named once, in one way: kGoOn, or the status after the message.
int check_source(const Args& a) {
#if defined(UDF_HAVE_SQLITE)
  if (a.sqlite.empty() && (!a.query.empty() || !a.table.empty())) {
    return usage_error("--query and --table name what to read of a --sqlite database", "import");
  }
  if (!a.sqlite.empty()) {
    if (!a.source.empty() || !a.format.empty()) {
      return usage_error("--sqlite is the source: name no SOURCE file nor --format", "import");
    }
    // Exactly one of the two is required: both, or neither, is refused.
    if (a.query.empty() == a.table.empty()) {
      return usage_error("--sqlite needs one of --query and --table", "import");
    }
    return kGoOn;
  }
#else
  if (!a.sqlite.empty() || !a.query.empty() || !a.table.empty()) {
    return usage_error("this build of udf reads no SQLite databases (--sqlite)", "import");
  }
#endif
  // With no database, a SOURCE file or '-' is required.
  return a.source.empty() ? usage_error("name a SOURCE file, or --sqlite", "import") : kGoOn;
}

int run_import(const Args& a) {
  if (const int s = check_source(a); s != kGoOn) return s;
  // The encoder is opened before the source, so an unknown code page stops the run before anything
  // is read.
  const auto encoder = dbf::TextEncoder::open(a.encoding);
  if (!encoder) {
    return usage_error("--encoding " + a.encoding +
                           ": not a code page of one byte a character known here, nor UTF-8",
                       "import");
  }
  // Inferring types needs a first pass and then a second one, which standard input cannot give.
  if (a.source == "-" && a.fields.empty()) {
    return usage_error("standard input is read once: name the fields with --fields", "import");
  }
  const auto format = format_of(a);
  std::vector<Column> cols;
  if (a.fields.empty()) {
    if (const int s = infer_columns(a, format, *encoder, cols); s != kGoOn) return s;
  } else {
    std::vector<std::string> header;
    // Only a CSV file or a database has a header to check --fields against. That Source is closed
    // at the end of this block, and write_table opens another.
    if (!a.sqlite.empty() || (format == dbf::TextRows::Format::Csv && a.source != "-")) {
      Source src;
      if (const int s = src.open(a, format); s != kGoOn) return s;
      header = src.names();
    }
    if (const int s = named_columns(a, header, cols); s != kGoOn) return s;
  }
  dbf::WriteDialect d{};
  // The dialect follows from the column types, so it is chosen after they are known.
  if (const int s = choose_dialect(a, cols, d); s != kGoOn) return s;
  return write_table(a, format, cols, d, *encoder);
}

Runner setup(CLI::App& app, CommonOptions&) {
  // Shared, so the runner lambda keeps the options alive after setup returns.
  auto a = std::make_shared<Args>();
  app.add_option("SOURCE", a->source, "a CSV or JSON Lines file ('-': standard input)");
  app.add_option("-o,--output", a->output, "the new table")->type_name("FILE")->required();
  app.add_option("--fields", a->fields, "each field's name and type, in the table's order")
      ->type_name("\"NAME TYPE,...\"");
  app.add_option("--dialect", a->dialect,
                 "the table's version (dbase3 unless a type needs another)")
      ->check(CLI::IsMember(dbf::dialect_words()))
      ->type_name("NAME");
  app.add_option("--encoding", a->encoding, "the table's code page (default 1252)")
      ->type_name("NAME");
  app.add_option("--format", a->format, "the source's format (by its extension: csv unless .jsonl)")
      ->check(CLI::IsMember({"csv", "jsonl"}))
      ->type_name("FORMAT");
  app.add_option("--sqlite", a->sqlite, "a SQLite database to read (read-only), not a SOURCE file")
      ->type_name("FILE");
  app.add_option("--query", a->query, "with --sqlite: the one SELECT whose rows make the table")
      ->type_name("SQL");
  app.add_option("--table", a->table, "with --sqlite: the table whose rows make the table")
      ->type_name("NAME");
  app.add_flag("--force", a->force, "replace an existing table (and its memo and .cpg files)");
  app.add_flag("--lossy", a->lossy, "write characters the code page lacks as '?'");
  // The runner takes no part of the Job; run_import reads only the parsed options.
  return {.run = [a](Job&) { return run_import(*a); }};
}

}  // namespace

extern const Command kImportCommand{"import", "Make a table from CSV, JSON Lines or SQLite", kHelp,
                                    0, setup};

}  // namespace udf::host
