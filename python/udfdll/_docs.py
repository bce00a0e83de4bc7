"""What help() shows of each function, with examples; {options} is filled
in from _options.py."""

READ_TABLE = r'''Reads a DBF table (dBASE III/IV, FoxPro, Visual FoxPro, level 7) into a
DataFrame, its columns named and ordered as the table's fields. Each
column's dtype follows from the header alone, the same in every chunk:
  C, V        str, trailing blanks removed (bytes with encoding="raw")
  N, F        float64; without decimals, up to 18 digits: Int64; 19 digits
              and more: Python int (object), exact
  D, T, @     datetime64[ns]; blank or impossible dates are NaT, and so are
              dates outside 1677-2262 (a warning counts both); with
              dates_out_of_range="object", datetime.date (datetime.datetime
              for T and @) objects instead
  L           boolean (nullable); "?" and blank are missing
  I, +        int32 (Int32 where Visual FoxPro's null flags may say null)
  B, O        float64
  Y           float64, or decimal.Decimal with currency="decimal"
  M           str from the .dbt or .fpt file beside the table (or memo=)
  G, P, other bytes
Blank or unreadable numbers are missing, never 0; a blank C field is "".

Options:
{options}

Errors: TypeError for an argument of the wrong type, ValueError for a value
out of range, both naming the argument; FileNotFoundError,
IsADirectoryError, PermissionError with the path; FileNotFoundError naming
a memo file the table needs and lacks (unless memo_missing="ignore");
ValueError naming the table and the byte where its header is damaged. A
file that ends inside a record gives its whole records and a warning that
says how many bytes were left over. Warnings are udfdll.DBFWarning and its
subclasses, one a kind.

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
  >>> with open("tests/fixtures/people.dbf", "rb") as f:
  ...     len(udfdll.read_table(f))
  3
'''

ITER_TABLES = r'''The records of read_table (the same options and dtypes) in DataFrames of
at most chunksize records each, read as they are asked for: memory stays
the same whatever the table's size. pd.concat of the chunks is read_table's
frame, index included. The iterator is a context manager; it closes the
table when closed, left or collected, and has len() (the chunks left) with
deleted="all". start and stop hand ranges of a large table to separate
processes.

Options:
{options}

Example:
  >>> with udfdll.iter_tables("tests/fixtures/people.dbf", chunksize=2) as chunks:
  ...     for chunk in chunks:
  ...         print(list(chunk.index))
  [0, 1]
  [2]
'''

DESCRIBE = r'''The facts of a table, the dictionary `udf struct --json` prints: dialect,
last update, code page and what chose it, record counts, sizes, memo files
and fields.

Options:
{options}

Example:
  >>> udfdll.describe("tests/fixtures/people.dbf")["fields"][0]["name"]
  'NAME'
'''

CALL = r'''Calls one of UDF-DLL's exported functions by its name (case as exported),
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
'''

TO_DASK = r'''Many tables as one dask DataFrame: each partition is one range of at most
chunksize records of one table, read by read_table (with these options) on
whichever worker runs it. The columns and dtypes come from the first
table's header, and every other table's header is checked against them
before anything runs (ValueError naming the table and the field that
differs); the partitions come from the headers alone, so building the
graph reads no records. A table whose header cannot be read fails its
partition with read_table's error. The index is each partition's own
(RangeIndex from 0), or with recno=True the record numbers within each
table. Dask (python3-dask, python3-distributed) is imported only here.

Options:
{options}

Example:
  >>> frame = udfdll.to_dask("tests/fixtures/people.dbf", chunksize=2, path=True)
  >>> frame.npartitions, len(frame.compute())
  (2, 3)
'''

DOCS = {"read_table": READ_TABLE, "iter_tables": ITER_TABLES, "describe": DESCRIBE,
        "to_dask": TO_DASK, "call": CALL}
