"""read_table's dtypes, missing values, options and errors, on small tables
written here and on the fixtures."""
import datetime
import decimal
import glob
import json
import os
import subprocess
import warnings

import numpy as np
import pandas as pd
import pytest

import udfdll
from conftest import FIXTURES, SOURCE, UDF, dbase3

FIELDS = [("NAME", "C", 6, 0), ("WHOLE", "N", 4, 0), ("REAL", "N", 6, 2), ("BIG", "N", 20, 0),
          ("BORN", "D", 8, 0), ("OK", "L", 1, 0)]
# Each record: its bytes, and what each column holds for them.
CASES = [
    ((b"Ann   ", b"  12", b"  1.50", b"12345678901234567890", b"20240315", b"T"),
     ("Ann", 12, 1.5, 12345678901234567890, pd.Timestamp("2024-03-15"), True)),
    ((b"      ", b"    ", b"      ", b" " * 20, b"        ", b" "),
     ("", None, None, None, None, None)),
    ((b"Bo    ", b" abc", b"  x   ", b"-" + b" " * 19, b"20240230", b"?"),
     ("Bo", None, None, None, None, None)),
    ((b"\x00" * 6, b"-7.0", b"-0.25 ", b"7".rjust(20), b"00000000", b"f"),
     ("", -7, -0.25, 7, None, False)),
]


def missing(v):
    return v is None or v is pd.NA or v is pd.NaT or (isinstance(v, float) and np.isnan(v))


@pytest.fixture
def cases_table(write_table):
    return write_table(dbase3(FIELDS, [c[0] for c in CASES] + [c[0] for c in CASES[:1]],
                              deleted={len(CASES)}))


def test_dtypes_follow_the_header(cases_table):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        df = udfdll.read_table(cases_table)
    assert [str(t) for t in df.dtypes] == ["object", "Int64", "float64", "object",
                                           "datetime64[ns]", "boolean"]


def test_values_and_missing_never_zero(cases_table):
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        df = udfdll.read_table(cases_table)
    assert len(df) == len(CASES)  # the deleted copy of record 1 is skipped
    for n, (_, expected) in enumerate(CASES):
        for name, want in zip(df.columns, expected):
            got = df[name].iloc[n]
            assert (missing(got) if want is None else got == want and type(got) is not float), \
                (n, name, got, want)
    texts = [str(w.message) for w in said]
    assert any("WHOLE" in t and "1 value" in t for t in texts), texts  # " abc"
    assert any("BORN" in t and "no calendar date" in t for t in texts), texts  # 20240230


@pytest.mark.parametrize("options, recnos", [
    ({}, [1, 2, 3, 4]),
    ({"deleted": "all"}, [1, 2, 3, 4, 5]),
    ({"deleted": "only"}, [5]),
    ({"deleted": "all", "start": 1, "stop": 3}, [2, 3]),
    ({"start": 3}, [4]),  # the deleted fifth is in range, and skipped
    ({"deleted": "all", "start": -2}, [4, 5]),
    ({"start": 9}, []),
])
def test_record_ranges_and_deleted(cases_table, options, recnos):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        df = udfdll.read_table(cases_table, recno=True, columns=["name"], **options)
    assert list(df.index) == recnos and df.index.name == "recno"
    assert list(df.columns) == ["NAME"]


def test_chunks_have_the_same_dtypes_and_rows(cases_table):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        whole = udfdll.read_table(cases_table, deleted="all", recno=True)
        chunks = list(udfdll.iter_tables(cases_table, chunksize=2, deleted="all", recno=True))
    assert [len(c) for c in chunks] == [2, 2, 1]
    assert all((c.dtypes == whole.dtypes).all() for c in chunks)
    pd.testing.assert_frame_equal(pd.concat(chunks), whole)


@pytest.mark.parametrize("out_of_range, dtype, values", [
    ("NaT", "datetime64[ns]", [pd.NaT, pd.Timestamp("2024-03-15"), pd.NaT, pd.NaT]),
    ("object", "object", [datetime.date(1500, 1, 1), datetime.date(2024, 3, 15),
                          datetime.date(3000, 12, 31), None]),
])
def test_dates_past_datetime64(write_table, out_of_range, dtype, values):
    path = write_table(dbase3([("D", "D", 8, 0)], [(b"15000101",), (b"20240315",),
                                                   (b"30001231",), (b"        ",)]))
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        df = udfdll.read_table(path, dates_out_of_range=out_of_range)
    assert str(df["D"].dtype) == dtype
    assert [None if v is pd.NaT else v for v in df["D"]] == \
        [None if v is pd.NaT else v for v in values]
    counted = [str(w.message) for w in said if "1677-2262" in str(w.message)]
    assert counted == ([f"{path}: field D: 2 dates outside the years datetime64[ns] holds "
                        "(1677-2262): NaT (dates_out_of_range=\"object\" keeps them as datetime "
                        "objects)"] if out_of_range == "NaT" else [])


def test_raw_text_and_code_pages(write_table):
    path = write_table(dbase3([("T", "C", 4, 0)], [(b"\x81ber",)], driver=0x02))  # cp850
    assert udfdll.read_table(path)["T"][0] == "über"
    with pytest.warns(UserWarning, match="lacks"):
        assert udfdll.read_table(path, encoding="1252")["T"][0] == "\ufffdber"
    assert udfdll.read_table(path, encoding="raw")["T"][0] == b"\x81ber"
    assert udfdll.read_table(path, encoding="latin1")["T"][0] == "\x81ber"


def test_each_chunk_counts_its_own_undecodable_values(write_table):
    path = write_table(dbase3([("T", "C", 4, 0)], [(b"\x81ber",), (b"\x81ber",), (b"plai",)]))
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        list(udfdll.iter_tables(path, chunksize=1, encoding="1252"))
    said = [str(w.message) for w in caught if "lacks" in str(w.message)]
    assert len(said) == 2 and all(": 1 value holds bytes" in m for m in said), said


def test_currency_as_decimal():
    path = os.path.join(FIXTURES, "table_vfp.dbf")
    floats = udfdll.read_table(path)
    exact = udfdll.read_table(path, currency="decimal")
    assert floats["PRICE"].dtype == np.float64 and floats["PRICE"][0] == 1234.5678
    assert exact["PRICE"][0] == decimal.Decimal("1234.5678")


def test_auto_categories_are_the_repeating_text_fields(write_table):
    records = [(f"{n:04d}".encode(), b"Rome" if n % 3 else b"Oslo") for n in range(30)]
    path = write_table(dbase3([("ID", "C", 4, 0), ("CITY", "C", 4, 0)], records))
    chunks = list(udfdll.iter_tables(path, chunksize=7, categories="auto"))
    assert all(str(c["ID"].dtype) == "object" for c in chunks)
    assert all(str(c["CITY"].dtype) == "category" for c in chunks)
    assert list(pd.concat(chunks)["CITY"].astype(str)) == [r[1].decode() for r in records]


def test_categories(cases_table):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        df = udfdll.read_table(cases_table, deleted="all", categories=["NAME"])
        plain = udfdll.read_table(cases_table, deleted="all")
    assert isinstance(df["NAME"].dtype, pd.CategoricalDtype)
    assert list(df["NAME"].astype(object)) == list(plain["NAME"])


@pytest.mark.parametrize("call, error, words", [
    (lambda d: udfdll.read_table(os.path.join(d, "none.dbf")), FileNotFoundError, "none.dbf"),
    (lambda d: udfdll.read_table(d), IsADirectoryError, ""),
    (lambda d: udfdll.read_table(os.path.join(FIXTURES, "host_notatable.dbf")), ValueError,
     "host_notatable.dbf: not a table: .*at byte 18"),
    (lambda d: udfdll.read_table(os.path.join(FIXTURES, "people.dbf"), columns=["NAME", "NOPE"]),
     ValueError, "no field named NOPE"),
    (lambda d: udfdll.read_table(os.path.join(FIXTURES, "people.dbf"), dates=["NAME"]),
     ValueError, "packed date is 3"),
    (lambda d: udfdll.read_table(os.path.join(FIXTURES, "people.dbf"), deleted="some"),
     ValueError, "deleted"),
    (lambda d: udfdll.read_table(os.path.join(FIXTURES, "people.dbf"), encoding="klingon"),
     ValueError, "klingon"),
    (lambda d: udfdll.iter_tables(os.path.join(FIXTURES, "people.dbf"), chunksize=0),
     ValueError, "chunksize"),
])
def test_errors_as_python_users_expect(tmp_path, call, error, words):
    with pytest.raises(error, match=words):
        call(str(tmp_path))


def test_unreadable_file_is_permission_error(tmp_path):
    path = tmp_path / "locked.dbf"
    path.write_bytes(open(os.path.join(FIXTURES, "people.dbf"), "rb").read())
    path.chmod(0)
    if os.access(path, os.R_OK):
        pytest.skip("root reads any file")
    with pytest.raises(PermissionError, match="locked.dbf"):
        udfdll.read_table(str(path))


def damaged_files(tmp_path):
    corpus = glob.glob(os.path.join(SOURCE, "fuzz", "corpus", "dbf_*", "*"))
    for path in glob.glob(os.path.join(FIXTURES, "*.dbf")):
        data = open(path, "rb").read()
        for cut in (1, 31, 33, len(data) // 2, len(data) - 1):
            out = tmp_path / f"{os.path.basename(path)}.{cut}.dbf"
            out.write_bytes(data[:cut])
            corpus.append(str(out))
    return corpus


def test_damaged_tables_raise_or_read(tmp_path):
    """Whatever the file holds: a DataFrame, or ValueError; never a crash."""
    read = refused = 0
    for path in damaged_files(tmp_path):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            try:
                udfdll.read_table(path, deleted="all", memos=None, memo_missing="ignore")
                list(udfdll.iter_tables(path, chunksize=3, encoding="raw",
                                        memo_missing="ignore"))
                read += 1
            except ValueError:
                refused += 1
    assert read > 0 and refused > 0


def udf_json(*args):
    run = subprocess.run([UDF, *args], capture_output=True, check=True, cwd=SOURCE)
    return run.stdout.decode("utf-8")


@pytest.mark.parametrize("table", ["people.dbf", "table_vfp.dbf", "table_truncated.dbf",
                                   "codepages/capitals_850.dbf"])
def test_describe_is_udf_struct_json(table):
    path = os.path.join("tests", "fixtures", table)
    assert udfdll.describe(os.path.join(SOURCE, path))["fields"] == \
        json.loads(udf_json("struct", "--json", path))["fields"]
    ours = udfdll.describe(os.path.join(SOURCE, path))
    theirs = json.loads(udf_json("struct", "--json", os.path.join(SOURCE, path)))
    assert ours == theirs


def test_help_examples_run_as_written(monkeypatch):
    import doctest
    monkeypatch.chdir(SOURCE)
    finder, runner = doctest.DocTestFinder(), doctest.DocTestRunner()
    for test in finder.find(udfdll, "udfdll", globs={"udfdll": udfdll}):
        runner.run(test)
    assert runner.tries >= 11 and runner.failures == 0


def test_text_whether_values_repeat_or_not(write_table):
    """Distinct values, then repeating ones, then distinct again: strings
    made fresh or shared, every value and every undecodable one counted."""
    values = [b"n%06d\x81" % i if i % 1000 == 0 else b"n%06d " % i for i in range(30_000)] + \
        [b"rep%03d\x81 " % (i % 50) for i in range(30_000)] + \
        [b"m%06d " % i for i in range(30_000)]
    path = write_table(dbase3([("T", "C", 8, 0)], [(v,) for v in values]))
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        got = udfdll.read_table(path, encoding="cp1252")["T"].tolist()
    assert got == [v.decode("cp1252", "replace").rstrip() for v in values]
    lacking = [str(w.message) for w in said if "lacks" in str(w.message)]
    assert lacking == [f"{path}: field T: 30030 values hold bytes the code page lacks "
                       "(read as U+FFFD)"]
