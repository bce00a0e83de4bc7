// udf export: every record of a table, each field by its type, as CSV, JSON
// Lines or JSON, in one pass of the streaming reader: each record's columns
// decoded as pure functions of its bytes, named fields as packed dates or
// DBV memos by the library's own texts, written through one sink.
#include "dbf/export.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "dbf/column_plan.hpp"
#include "dbf/dbv.hpp"
#include "dbf/packed_date.hpp"
#include "host/cli/options.hpp"
#include "host/commands/export_sql.hpp"
#include "host/common/messages.hpp"
#include "host/common/status.hpp"
#include "host/library/date_texts.hpp"
#include "host/library/memo_files.hpp"
#include "host/library/memo_reader.hpp"

namespace udf::host {
namespace {

constexpr const char* kHelp =
    R"(Writes the records of a table, each field by its type: C and V as text
(trailing blanks removed), N and F as numbers, D as ISO dates, L as true or
false, I and + as integers, B and O as doubles, Y as currency with four
decimals, T and @ as date and time, M as the memo text from the .dbt or .fpt
file beside the table (G, P and FoxPro's binary memos as hex), any other type
as hex; a memo that cannot be read is empty, with a warning. Text is decoded to
UTF-8 from the code page --encoding names, else a .cpg file beside the table,
else its language-driver byte; a table that names none is read as a sample of
its text reads best (UTF-8, 850 or 1252; udf struct says which and why).
Bytes the code page lacks are written as U+FFFD, and a warning says how many
values of which field held them. --raw keeps the bytes (CSV; bytea or BLOB in
SQL; JSON holds text alone). Fields named by --dates (three bytes wide) are
written as the text UnPack3Bytes2Date gives for them, fields named by --memo
(six bytes or more: a DBV pointer) as the memo text ReadDBVFromPointer2Memo
reads from the DBV file; a field that is neither, or named by both, is refused.

A Visual FoxPro table's hidden _NullFlags field is no column of its own: a
field it flags null has no value, and a varchar or varbinary (V, Q) it flags
shorter than its width is as long as the field's last byte says; V text there
keeps its trailing blanks.

CSV follows RFC 4180: a header row, CR LF, quotes only where needed, an empty
field for no value. JSON Lines: one object per line. JSON: one array. Deleted
records are left out unless --deleted says otherwise; --flag adds a column
_deleted (after recno) that is true for a deleted record. When the file ends
inside a record, the whole records are written and one warning names the
file. NUL bytes count as blanks. A blank C or V field is empty text in every
format; a blank number, date or logical is missing (an empty CSV field, null,
NULL). Bytes that are no value of their field's type (text in an N field, "."
in an L field, a date that is no calendar date) are missing in every format,
and a warning says how many of which field; --invalid text keeps them as
text, in a text column. --strict makes any value not written as the table
holds it an error, and nothing is written. Column names met twice (in any
case) get _2, _3, ... and one warning names them all; a one-column CSV writes
an empty value as "". The output (-o) is written as for udf dates: whole or
not at all, never over an input.

-o postgresql://..., --db, -o mysql://... and -o FILE.db, .sqlite or
.sqlite3 name their format: --format may be left out, and one that contradicts them is refused.
--format pgsql writes a script that psql runs as it is: one transaction,
CREATE TABLE (--drop drops a table of that name first, --no-create loads into
one there), then COPY's text format. --if-exists says what a table of that
name there meets: fail (the default), replace (as --drop), append (its
columns checked as for --no-create), truncate (emptied first, in the same
transaction) or upsert (rows of a --key there updated, the others added);
--key F,... makes those fields a new table's primary key; --schema NAME puts the table in a PostgreSQL schema, which
--create-schema creates when missing. --format sqlite -o FILE.db writes a
SQLite database: a new file whole or not at all; into one there, the table
is added in one transaction, and one of its name is replaced only with
--drop. The table is named after the file (--table NAME); columns are in
lower case (--keep-case keeps them), quoted where they are SQL keywords,
with a note; PostgreSQL's system column names (xmin, ctid, ...) get _2 as
repeats do, and a name longer than its 63 bytes is refused. Types: C and V
varchar(n) (bytea with --raw), N and F numeric, exact and unbounded
(--numeric declared: numeric(w,d), or by width integer, bigint, numeric(w),
a value too wide for them NULL with a warning; --numeric double: double
precision), D and --dates date, T and @ timestamp, L boolean, I and +
integer, B and O double precision, Y numeric(19,4), memos text, binary ones
bytea; in SQLite TEXT, REAL, INTEGER (L as 0 or 1), ISO dates as TEXT, BLOB,
and N and F wider than INTEGER's 18 or REAL's 15 digits hold without a type,
a number past both as its text. A value its column cannot hold is NULL, with
a warning; --recno is the primary key. The script and the direct load send
UTF-8 and say so (client_encoding): the server converts it into the
database's encoding, or refuses a character that lacks and nothing is
loaded. --no-create into a server's table checks its columns and types
before any row: a text column takes text or varchar, a numeric one numeric,
the others their own type. -o postgresql://... or --db CONNINFO loads straight into a server
through libpq, in one transaction, and says how many records it loaded; a
password there is refused (PGPASSWORD, ~/.pgpass or PGPASSFILE keep it out
of the process list). The Windows build writes the script only.

--format mysql writes a script that the mariadb client runs as it is: SET
NAMES utf8mb4, the rows in batched INSERTs into a temporary table, then the
table made from it in one statement (--drop: under a passing name, swapped
in by one RENAME TABLE; --no-create: added to the table there), so a load
that fails leaves the database as it was. Names are in backticks, the
table's charset utf8mb4, and a name past 64 characters is refused. Types: C
and V VARCHAR(n) (LONGTEXT where a row of them would pass MariaDB's row
size), N and F DECIMAL(p,s) as declared, widened to the digits the stored
texts hold (a pass over the table before the load; past 65 digits or 30
decimals DOUBLE, with a warning; --numeric declared and double as for
PostgreSQL: INT, BIGINT or DECIMAL(w,d), or DOUBLE), D DATE, T and @ DATETIME(3), L BOOLEAN, I
and + INT, B and O DOUBLE, Y DECIMAL(19,4), memos LONGTEXT, binary ones
LONGBLOB. Text a column there cannot hold is refused, nothing loaded. -o
mysql://USER@HOST[:PORT]/DB (or mariadb://; ?socket=PATH, else
MYSQL_UNIX_PORT for this machine) loads the same through libmariadb, in
utf8mb4; --no-create checks the table's columns first. A password in the
URL is refused: the [client] group of ~/.my.cnf or MYSQL_PWD give it.

Several tables, a folder (its .dbf files) or --tables-from FILE (one a
line) are exported in one run, each named after its file in lower case
(--table-prefix first; --table is refused), a name met before in another
case with _2; each memo file beside its table. Databases take them all,
each in its own transaction; pgsql and mysql write one script to standard
output; csv, jsonl and json need -o DIR, a file per table there. A table
that fails is named with its reason and the others go on; the last line
sums up, and the status is 1 when any failed.

Examples:
  udf export tests/fixtures/table_cp850.dbf
  udf export tests/fixtures/table_vfp.dbf --format jsonl --deleted all --recno --flag
  udf export tests/fixtures/memo_vfp.dbf --format jsonl
  udf export tests/fixtures/host_dates.dbf --fields ID,BORN,NOTES --dates BORN --memo NOTES
  udf export tests/fixtures/table_cp1251.dbf --format json --from 2 --to 3 -o cities.json
  udf export tests/fixtures/table_vfp.dbf --format pgsql --recno --drop -o vfp.sql
  udf export tests/fixtures/table_cp850.dbf --format sqlite -o tables.db --table people
  udf export tests/fixtures/table_cp850.dbf --format mysql --drop -o cp850.sql
  udf export tests/fixtures/table_cp850.dbf tests/fixtures/people.dbf -o many.db)";

// The columns of an export: the plan (names and types), and a value source
// for each planned column with what the sources read through.
struct Columns {
  dbf::ColumnPlan plan;
  std::vector<dbf::Column> columns;
  std::vector<std::string> names;
  std::unique_ptr<PackedDateTexts> dates;  // what the date columns ask
  std::vector<std::unique_ptr<MemoReader>> memos;
  std::unique_ptr<MemoFiles> memo_files;  // M, G and P fields not named by --memo
};

struct Args {
  std::string format;               // --format; from the target, else csv, when not given
  std::vector<std::string> fields;  // empty: all
  std::vector<std::string> dates;
  std::vector<std::string> memos;
  bool flag = false;                // a column of deletion flags
  std::string invalid = "missing";  // bytes that are no value of their type: missing or text
  bool strict = false;              // any value not written as the table holds it: an error
  bool progress = false;            // the progress line even off a terminal
  bool quiet = false;               // no progress line
  SelectionArgs selection{"skip"};
  TextArgs text;
  SqlArgs sql;
  // What the checks found, for the run.
  dbf::Selection records;
  dbf::Format as{};
  std::optional<dbf::TextDecoder> decoder;
  Columns cols;
};

// The parsed --format: false for a word that is none of them.
bool parse_format(std::string_view word, dbf::Format& out) {
  if (word == "csv")
    out = dbf::Format::Csv;
  else if (word == "jsonl")
    out = dbf::Format::JsonLines;
  else if (word == "json")
    out = dbf::Format::Json;
  else
    return false;
  return true;
}

bool contains(const std::vector<const dbf::Field*>& v, const dbf::Field* f) {
  return std::find(v.begin(), v.end(), f) != v.end();
}

// The library, loaded only when the date and memo columns ask it, and what
// they ask of it: kGoOn, or the exit status after the message.
int library_columns(Job& job, const std::vector<const dbf::Field*>& dates,
                    const std::vector<const dbf::Field*>& memos, Columns& plan) {
  if (dates.empty() && memos.empty()) return kGoOn;
  Context& ctx = job.ctx;
  if (!ctx.load_library()) return kExitBadInput;
  if (!dates.empty()) {
    if (const int status = check_date_functions(ctx); status != kGoOn) return status;
    plan.dates = std::make_unique<PackedDateTexts>(
        [&ctx](uint32_t v) { return library_date_text(ctx.session, v); });
  }
  for (const dbf::Field* f : memos) {
    plan.memos.push_back(std::make_unique<MemoReader>(ctx, f->name));
    if (const int status = plan.memos.back()->check(job.inputs); status != kGoOn) return status;
  }
  return kGoOn;
}

dbf::Column::Compute packed_date_column(const dbf::Field& f, PackedDateTexts& texts) {
  const uint32_t at = f.offset;
  return [at, &texts](uint32_t, std::span<const uint8_t> rec, std::string& scratch) {
    uint8_t b[3] = {0, 0, 0};
    for (uint32_t i = 0; i < 3 && at + i < rec.size(); ++i) b[i] = rec[at + i];
    const uint32_t v = dbf::packed_number(b);
    scratch.resize(8);
    if (!texts.text8(v, scratch.data())) scratch = texts.text(v);
    return dbf::Value{dbf::Kind::Text, scratch};
  };
}

// The value source of a planned column.
dbf::Column column_of(const dbf::PlannedColumn& p, const std::vector<const dbf::Field*>& memos,
                      Columns& plan) {
  dbf::Column c;
  c.name = p.name;
  c.keep_invalid = p.keep_invalid;
  const dbf::Field* f = p.field;
  switch (p.source) {
    case dbf::ColumnSource::Recno:
      c.recno = true;
      break;
    case dbf::ColumnSource::Deleted:
      c.deleted = true;
      break;
    case dbf::ColumnSource::PackedDate:
      if (plan.dates) {
        c.compute = packed_date_column(*f, *plan.dates);
      } else {  // SQL columns are typed dates: the library's text is not needed.
        c.compute = [f](uint32_t, std::span<const uint8_t> rec, std::string& scratch) {
          return dbf::decode_packed_date(*f, rec, scratch);
        };
      }
      break;
    case dbf::ColumnSource::DbvMemo: {
      const auto at =
          static_cast<std::size_t>(std::find(memos.begin(), memos.end(), f) - memos.begin());
      c.compute = [&reader = *plan.memos[at]](uint32_t recno, std::span<const uint8_t>,
                                              std::string&) {
        return dbf::Value{dbf::Kind::Text, reader.text(recno)};
      };
      break;
    }
    case dbf::ColumnSource::Field:
      if (dbf::memo::is_memo_field(*f)) {
        c.compute = plan.memo_files->column(*f);
      } else {
        c.field = f;
      }
      break;
  }
  return c;
}

// Fields --dates and --memo cannot read: a packed date is three bytes, a
// DBV pointer six, and no field is both. Empty when all can be read.
std::string unreadable(const std::vector<const dbf::Field*>& dates,
                       const std::vector<const dbf::Field*>& memos) {
  for (const dbf::Field* f : dates) {
    if (contains(memos, f)) return "--dates and --memo both name " + f->name;
    if (f->width != 3) {
      return "--dates " + f->name + ": a packed date is 3 bytes wide, " + f->name + " " +
             std::to_string(f->width);
    }
  }
  for (const dbf::Field* f : memos) {
    if (f->width < dbf::dbv::kPointerBytes) {
      return "--memo " + f->name + ": a DBV pointer is " + std::to_string(dbf::dbv::kPointerBytes) +
             " bytes wide, " + f->name + " " + std::to_string(f->width);
    }
  }
  return {};
}

// The library is loaded when dates or memos are asked for; each memo file
// is added to the job's inputs. kGoOn, or the exit status after the message.
int plan_columns(Job& job, Args& a) {
  const dbf::Header& header = job.stream.header;
  std::vector<const dbf::Field*> shown;
  std::vector<const dbf::Field*> dates;
  std::vector<const dbf::Field*> memos;
  std::string why;
  if (!fields_kept(a.fields, header, shown, why)) return bad_input(job.table, why);
  if (!fields_named(a.dates, header, dates, why) || !fields_named(a.memos, header, memos, why)) {
    return bad_input(job.table, why);
  }
  if (why = unreadable(dates, memos); !why.empty()) return usage_error(why, "export");
  for (const auto* list : {&dates, &memos}) {
    for (const dbf::Field* f : *list) {
      if (!contains(shown, f)) shown.push_back(f);
    }
  }
  const bool sql = a.sql.target != SqlTarget::None;
  if (const int status = library_columns(job, sql ? decltype(dates){} : dates, memos, a.cols);
      status != kGoOn) {
    return status;
  }
  a.cols.memo_files = std::make_unique<MemoFiles>(job.table, header);
  if (!a.cols.memo_files->path().empty()) job.inputs.push_back(a.cols.memo_files->path());
  dbf::PlanOptions options{.recno = a.selection.recno,
                           .deleted = a.flag,
                           .raw = a.text.raw,
                           .keep_invalid = a.invalid == "text"};
  if (sql) sql_plan_options(a.sql, options);
  a.cols.plan = dbf::plan_columns(shown, dates, memos, *a.decoder, options);
  if (const std::string note = dbf::renamed_note(a.cols.plan); !note.empty()) {
    error_line("udf: warning: " + job.table + ": " + note);
  }
  for (const dbf::PlannedColumn& p : a.cols.plan.columns) {
    a.cols.columns.push_back(column_of(p, memos, a.cols));
    a.cols.names.push_back(p.name);
  }
  return sql ? plan_sql_table(job, a.cols.plan, a.sql) : kGoOn;
}

int check(Job& job, Args& a, const std::string& output) {
  if (const int s =
          selection_of(a.selection, job.stream.whole_records, job.table, "export", a.records);
      s != kGoOn) {
    return s;
  }
  if (const int s = choose_format(a.format, output, a.sql); s != kGoOn) return s;
  if (const int s = check_sql_target(job, a.format, output, a.sql); s != kGoOn) return s;
  const bool sql = a.sql.target != SqlTarget::None;
  if (!sql && !parse_format(a.format, a.as)) return bad_input(job.table, "unknown --format word");
  // Raw bytes are no JSON text, and have no code page to name.
  if (a.text.raw && !sql && a.as != dbf::Format::Csv) {
    return usage_error("--raw keeps text as bytes, which JSON cannot hold: use --format csv",
                       "export");
  }
  if (a.text.raw && !a.text.encoding.empty()) {
    return usage_error("--raw keeps the bytes, --encoding decodes them: give one", "export");
  }
  std::string why;
  a.decoder = text_decoder(job, a.text, why);
  if (!a.decoder) return bad_input(job.table, why);
  return plan_columns(job, a);
}

// A warning for each column whose count is not 0: "N values of NAME WHAT".
void warn_counts(const Job& job, const std::vector<std::string>& names,
                 const std::vector<uint64_t>& counts, std::string_view what) {
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (const uint64_t n = counts[i]; n > 0) {
      error_line("udf: warning: " + job.table + ": " + std::to_string(n) + " value" +
                 (n == 1 ? "" : "s") + " of " + names[i] + std::string(what));
    }
  }
}

ProgressShown shown(const Args& a) {
  return a.quiet      ? ProgressShown::Never
         : a.progress ? ProgressShown::Always
                      : ProgressShown::OnTerminal;
}

// --strict: the record and column of the first value not written as the
// table holds it.
int refused(const Job& job, const std::vector<std::string>& names, const dbf::RecordWriter& w,
            uint32_t recno) {
  std::size_t i = 0;
  while (i + 1 < names.size() && w.invalid()[i] + w.undecoded()[i] == 0) ++i;
  return strict_refusal(job, names.empty() ? "" : names[i], recno);
}

int run(const Job& job, const Args& a) {
  const bool keep = a.invalid == "text";
  if (a.sql.target != SqlTarget::None) {
    const auto warn = [&job, &a, keep](const db::RowWriter& w) {
      warn_counts(job, a.sql.def.columns, w.invalid(),
                  keep ? " were no values of its type: kept as text"
                       : " were no values of its column's type: written as NULL");
      warn_counts(job, a.sql.def.columns, w.undecoded(),
                  " held bytes the code page lacks: written as U+FFFD");
      warn_counts(job, a.sql.def.columns, w.nul(),
                  " held NUL bytes, which PostgreSQL's text cannot: left out");
    };
    const int status =
        run_sql(job, a.sql, {a.cols.columns, *a.decoder, a.records, a.strict, shown(a), warn});
    a.cols.memo_files->report();
    return status;
  }
  const StreamTable& t = job.stream;
  Output& out = *job.out;
  OutputSink sink(out);
  dbf::RecordWriter writer(a.as, sink, *a.decoder, a.cols.names);
  RuntimeSource source(t.handle);
  Progress progress("udf export " + std::filesystem::path(job.table).filename().string(),
                    t.whole_records, 200000, shown(a));
  const dbf::ExportResult r = dbf::export_records(
      source, t.header, t.whole_records, a.records, a.cols.columns, writer,
      [&progress](uint32_t recno) { progress.update(recno); }, a.strict);
  a.cols.memo_files->report();
  if (!r.read_ok) return read_failed(job.table);
  if (r.refused != 0) return refused(job, a.cols.names, writer, r.refused);
  if (!r.write_ok) return bad_input(out.name(), out.why());
  warn_counts(job, a.cols.names, writer.invalid(),
              keep ? " were no values of its type: kept as text"
                   : " were no values of its type: written as missing");
  warn_counts(job, a.cols.names, writer.undecoded(),
              " held bytes the code page lacks: written as U+FFFD");
  return kExitOk;
}

// One of several tables: named after its file (after --table-prefix); a
// file format writes it to a file of its own in the -o folder, a script
// format one transaction after another on standard output.
std::string for_table(Args& a, const std::string& prefix, const std::string& name,
                      std::string& output) {
  if (!a.sql.table.empty()) {
    return "--table names one table, and several are given: --table-prefix puts a word "
           "before each file's name";
  }
  std::string format = a.format;
  if (choose_format(format, output, a.sql) != kGoOn) return take_last_reason();
  if (format == "pgsql" || format == "mysql") {
    const bool file = output.find("://") == std::string::npos && a.sql.conninfo.empty();
    if (!output.empty() && output != "-" && file) {
      return "a script of several tables goes to standard output: leave -o out";
    }
  } else if (format != "sqlite") {
    std::error_code ec;
    if (output.empty() || output == "-" || !std::filesystem::is_directory(output, ec)) {
      return "--format " + format + " writes a file per table: -o DIR names a folder for them";
    }
    output = (std::filesystem::path(output) / (name + "." + format)).string();
    return {};
  }
  a.sql.table = prefix + name;
  return {};
}

Runner setup(CLI::App& app, CommonOptions& common) {
  auto a = std::make_shared<Args>();
  auto prefix = std::make_shared<std::string>();
  add_tables_operand(app, common);
  app.add_option("--table-prefix", *prefix, "several tables: this word before each one's name")
      ->type_name("WORD");
  add_output_option(app, common);
  app.add_option("--format", a->format,
                 "csv (the default), jsonl, json, pgsql, sqlite or mysql; a database -o or --db "
                 "names needs none")
      ->check(CLI::IsMember({"csv", "jsonl", "json", "pgsql", "sqlite", "mysql"}));
  add_fields_option(app, a->fields);
  app.add_option("--dates", a->dates, "these fields as packed dates")
      ->delimiter(',')
      ->type_name("F,...");
  app.add_option("--memo", a->memos, "these fields as DBV memo texts")
      ->delimiter(',')
      ->type_name("F,...");
  add_selection_options(app, a->selection);
  app.add_flag("--flag", a->flag, "then a column _deleted: true for a deleted record");
  app.add_option("--invalid", a->invalid,
                 "bytes that are no value of their field's type: missing (the default) or "
                 "text, in a text column")
      ->check(CLI::IsMember({"missing", "text"}))
      ->type_name("WHICH");
  app.add_flag("--progress", a->progress,
               "the progress line (records, rate, time left) even when stderr is no terminal");
  app.add_flag("--quiet", a->quiet, "no progress line");
  app.add_flag("--strict", a->strict,
               "a value that cannot be written as the table holds it is an error, and "
               "nothing is written");
  add_text_options(app, a->text);
  add_sql_options(app, a->sql);
  add_drive_option(app, common);
  add_lib_option(app, common);
  return {.check = [a, &common](Job& job) { return check(job, *a, common.output); },
          .run = [a](Job& job) { return run(job, *a); },
          .for_table = [a, prefix](
                           const std::string& name,
                           std::string& output) { return for_table(*a, *prefix, name, output); }};
}

}  // namespace

extern const Command kExportCommand{"export", "Write every record, each field by its type", kHelp,
                                    kNeedTable | kNeedWholeRecords | kNeedOutput | kNeedTables,
                                    setup};

}  // namespace udf::host
