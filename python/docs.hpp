// What help() shows of the module and its functions.
#pragma once

namespace udfdll {

// The literal is raw, so help() shows every backslash and quote exactly as typed here. The text
// begins right after R"( and includes the final line break. The example reads a fixture by a path
// relative to the source tree, so it holds only when run from that tree.
inline constexpr const char* kModuleDoc =
    R"(DBF tables straight into pandas.

read_table reads a table into one DataFrame, iter_tables a chunk at a time,
describe gives the facts `udf struct --json` prints; call calls one of
UDF-DLL's functions, as `udf call` does.

Example:
  >>> import udfdll
  >>> len(udfdll.read_table("tests/fixtures/people.dbf"))
  3
)";

// The dtype table describes what the column builders give for each field type; dates.hpp, for
// instance, gives datetime64[ns] or datetime objects, so a builder whose dtype changes leaves this
// text behind. The aligned columns rely on spaces alone, and the examples read fixtures of the
// source tree.
inline constexpr const char* kReadTableDoc =
    R"(Reads a DBF table (dBASE III/IV, FoxPro, Visual FoxPro, level 7) into a
DataFrame, its columns named and ordered as the table's fields. Each
column's dtype follows from the header alone:
  C, V        str, trailing blanks removed (bytes with encoding="raw")
  N, F        float64; N without decimals, up to 18 digits: Int64
  D           datetime64[ns]; blank or impossible dates are NaT (a warning
              counts them); dates outside 1677-2262 make the column
              datetime.date objects, with a warning
  L           boolean (nullable); "?" and blank are missing
  I, +        int32 (Int32 where Visual FoxPro's null flags may say null)
  B, O        float64
  Y           float64, or decimal.Decimal with currency="decimal"
  T, @        datetime64[ns]
  M           str from the .dbt or .fpt file beside the table
  G, P, other bytes
Blank or unreadable numbers are missing, never 0.

Options:
  columns     field names to read (in any case); unknown ones raise
              ValueError before anything is read
  dates       C fields of 3 bytes holding packed dates -> datetime64[ns]
  memos       C fields of 6 bytes holding DBV pointers -> str, the memo
              text from the .dbv file beside the table
  deleted     "skip" (the default), "only" or "all"
  encoding    the code page of the text ("cp850", "1252", "utf-8", ...);
              None takes a .cpg file beside the table, the language
              driver, or a sample of the text; "raw" gives bytes
  start, stop records in the file from 0, stop exclusive, as slices count
              (deleted ones included); deleted= filters within them
  recno       index the rows by record number (from 1, as udf shows it)
  categories  field names, or "auto" (text fields whose values repeat,
              judged on the first records): pandas Categorical
  currency    "float" or "decimal", for Y fields

Errors: FileNotFoundError, IsADirectoryError, PermissionError with the
path; ValueError naming the table and the byte where its header is
damaged. A file that ends inside a record gives its whole records and a
warning that says how many bytes were left over.

Examples (from the source tree):
  >>> udfdll.read_table("tests/fixtures/people.dbf")["AGE"].tolist()
  [34, <NA>, -7]
  >>> df = udfdll.read_table("tests/fixtures/host_dates.dbf", dates=["BORN"],
  ...                        memos=["NOTES"], recno=True)
  >>> str(df.loc[1, "BORN"].date()), df.loc[1, "NOTES"]
  ('2024-03-15', 'Hello')
  >>> udfdll.read_table("tests/fixtures/table_vfp.dbf", deleted="all", stop=1,
  ...                   currency="decimal")["PRICE"][0]
  Decimal('1234.5678')
)";

// It refers to read_table for options and dtypes. The example's two chunks of 2 and then 1 follow
// from the fixture's three records with chunksize=2.
inline constexpr const char* kIterTablesDoc =
    R"(The records of read_table (the same options and dtypes) in DataFrames of
at most chunksize records each, read as they are asked for: memory stays
the same whatever the table's size. start and stop hand ranges of a large
table to separate processes.

Example:
  >>> for chunk in udfdll.iter_tables("tests/fixtures/people.dbf", chunksize=2):
  ...     print(len(chunk))
  2
  1
)";

// The keys named are those of the dictionary describe returns, which module.cpp builds by passing
// describe_json's text to json.loads. The example's ["fields"][0]["name"] path therefore follows
// that JSON's layout.
inline constexpr const char* kDescribeDoc =
    R"(The facts of a table, the dictionary `udf struct --json` prints: dialect,
last update, code page and what chose it, record counts, sizes, memo files
and fields.

Example:
  >>> udfdll.describe("tests/fixtures/people.dbf")["fields"][0]["name"]
  'NAME'
)";

// Because the literal is raw, b"\x00\xff" and "C:\\data\\people.dbf" appear in help() as Python
// source writes them; an ordinary C++ literal would embed a NUL byte in the first and halve the
// backslashes of the second. The loading described matches call() in module.cpp, which imports
// _udfdll_call on first use and turns its ImportError into OSError.
inline constexpr const char* kCallDoc =
    R"(Calls one of UDF-DLL's exported functions by its name (case as exported),
or a function it registers by its upper-case name (UNPACKDATE), as
`udf call` does. The library and its runtime load on the first call: beside
this module in a build tree, else wherever the system keeps libraries.

Arguments and results:
  None, bool, int     NIL, LOGIC, LONG (an int past 32 bits passes as a
                      float; one past a double's digits raises ValueError)
  float               FLOAT, its decimals those repr() writes after the point
  str, bytes          STRING: bytes as they are, str one byte per character
                      (Latin-1); a STRING result is such a str
                      (.encode("latin-1") gives its bytes)
  datetime.date       DATE; the empty date comes back as None
A function with outputs by reference (MySplitPath) gives a tuple: its
result, then each output.

Errors: ValueError for an unknown name (with the nearest one); RuntimeError
with the runtime's text when the runtime reports an error; OSError naming
the library or runtime that did not load.

Examples:
  >>> udfdll.call("UDF_Char2Hex", b"\x00\xff")
  '00FF'
  >>> udfdll.call("UnPackDate", b"\xbe\xc0\xa1")
  '20160101'
  >>> udfdll.call("MySplitPath", "C:\\data\\people.dbf")
  (None, 'C:', '\\data\\', 'people', '.dbf')
)";

}  // namespace udfdll
