"""The dtypes of the header in every chunk, whatever the values; chunks
that concatenate to read_table's frame; whole numbers of any width; values
that are no value of their type."""
import datetime
import gc
import os
import warnings

import pandas as pd
import pytest

import udfdll
from conftest import dbase3

FIELDS = [("CITY", "C", 5, 0), ("BORN", "D", 8, 0), ("N", "N", 3, 0), ("OK", "L", 1, 0)]
CITIES = [b"Oslo ", b"Rome ", b"Paris"]


def record(n):
    # A year-3000 date in the middle chunk alone; a city first seen late.
    born = b"30000101" if n == 5 else b"2024%02d01" % (n % 12 + 1)
    city = b"Lima " if n == 10 else CITIES[n % 3]
    return (city, born, b"%3d" % n, b"T" if n % 2 else b"F")


@pytest.fixture
def table(write_table):
    return write_table(dbase3(FIELDS, [record(n) for n in range(12)], deleted={7}))


def quiet(call, *args, **kwargs):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return call(*args, **kwargs)


@pytest.mark.parametrize("options", [
    {}, {"recno": True}, {"deleted": "all"}, {"start": 2, "stop": 11}, {"nrows": 6},
    {"categories": ["CITY"]}, {"categories": "auto"}, {"dates_out_of_range": "object"},
    {"invalid": "text"},
])
@pytest.mark.parametrize("chunksize", [1, 4, 5, 100])
def test_concatenated_chunks_are_read_table(table, options, chunksize):
    whole = quiet(udfdll.read_table, table, **options)
    chunks = quiet(list, udfdll.iter_tables(table, chunksize, **options))
    assert all((c.dtypes == whole.dtypes).all() for c in chunks)
    pd.testing.assert_frame_equal(pd.concat(chunks), whole)
    assert isinstance(pd.concat(chunks).index, pd.Index if options.get("recno") else pd.RangeIndex)


def test_year_3000_in_a_middle_chunk(table):
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        chunks = list(udfdll.iter_tables(table, chunksize=4))
    assert [str(c["BORN"].dtype) for c in chunks] == ["datetime64[ns]"] * 3
    assert pd.concat(chunks)["BORN"].isna().tolist() == [n == 5 for n in range(12) if n != 7]
    out_of_range = [w for w in said if "1677-2262" in str(w.message)]
    assert len(out_of_range) == 1 and "field BORN: 1 date" in str(out_of_range[0].message)
    chunks = list(udfdll.iter_tables(table, chunksize=4, dates_out_of_range="object"))
    assert [str(c["BORN"].dtype) for c in chunks] == ["object"] * 3
    assert chunks[1]["BORN"].tolist()[1] == datetime.date(3000, 1, 1)


@pytest.mark.filterwarnings("ignore:.*1677-2262")
def test_categories_across_chunks(table):
    chunks = list(udfdll.iter_tables(table, chunksize=4, categories=["CITY"]))
    dtypes = {c["CITY"].dtype for c in chunks}
    assert len(dtypes) == 1
    assert list(dtypes.pop().categories) == ["Lima", "Oslo", "Paris", "Rome"]
    assert isinstance(pd.concat(chunks)["CITY"].dtype, pd.CategoricalDtype)
    given = pd.CategoricalDtype(["Rome", "Oslo"], ordered=True)
    with pytest.warns(udfdll.UnrepresentableValueWarning, match="none of the categories"):
        chunks = list(udfdll.iter_tables(table, chunksize=4, categories={"city": given}))
    assert all(c["CITY"].dtype == given for c in chunks)
    assert pd.concat(chunks)["CITY"].isna().sum() == 5  # 4 of Paris, 1 of Lima


@pytest.mark.filterwarnings("ignore:.*1677-2262")
def test_the_iterator_closes_and_counts(table):
    with udfdll.iter_tables(table, chunksize=5, deleted="all") as chunks:
        assert len(chunks) == 3
        next(chunks)
        assert len(chunks) == 2
    assert len(chunks) == 0 and list(chunks) == []
    chunks = udfdll.iter_tables(table, chunksize=5, deleted="all", nrows=6)
    assert len(chunks) == 2 and [len(c) for c in chunks] == [5, 1]
    with pytest.raises(TypeError, match="deleted=\"all\""):
        len(udfdll.iter_tables(table))
    assert len(list(udfdll.iter_tables(table, chunksize=5))) == 3  # list() asks len() first


def open_files():
    return set(os.listdir("/proc/self/fd"))


def test_an_abandoned_iterator_closes_its_file(table):
    before = open_files()
    chunks = udfdll.iter_tables(table, chunksize=2)
    next(chunks)
    assert len(open_files() - before) == 1
    del chunks
    gc.collect()
    assert open_files() == before
    chunks = udfdll.iter_tables(table, chunksize=2)
    next(chunks)
    chunks.close()
    assert open_files() == before
    with pytest.raises(StopIteration):
        next(chunks)


@pytest.mark.parametrize("nrows, deleted, rows", [
    (0, "skip", []), (3, "skip", [1, 2, 3]), (8, "skip", [1, 2, 3, 4, 5, 6, 7, 9]),
    (100, "only", [8]), (2, "all", [1, 2]),
])
def test_nrows(table, nrows, deleted, rows):
    df = quiet(udfdll.read_table, table, nrows=nrows, deleted=deleted, recno=True)
    assert list(df.index) == rows


WHOLE = [
    (18, b"123456789012345678", "Int64", 123456789012345678),
    (18, b"-12345678901234567", "Int64", -12345678901234567),
    (19, b"1234567890123456789", "object", 1234567890123456789),
    (19, b"-123456789012345678", "object", -123456789012345678),
    (20, b"12345678901234567890", "object", 12345678901234567890),
    (20, b"99999999999999999999", "object", 99999999999999999999),
    (24, b"1234567890123456789.000", "object", 1234567890123456789),
    (20, b"1.5".rjust(20), "object", None),
    (20, b" " * 20, "object", None),
]


@pytest.mark.parametrize("width, stored, dtype, value", WHOLE)
def test_whole_numbers_of_any_width_exact(write_table, width, stored, dtype, value):
    stored = stored.rjust(width)
    path = write_table(dbase3([("N", "N", width, 0)], [(stored,)]))
    df = quiet(udfdll.read_table, path)
    assert str(df["N"].dtype) == dtype
    got = df["N"][0]
    if value is None:
        assert got is None or got is pd.NA
    else:
        assert got == value and type(got) is not float
        assert not isinstance(got, float)


INVALID_FIELDS = [("N", "N", 4, 0), ("R", "N", 5, 1), ("D", "D", 8, 0), ("L", "L", 1, 0),
                  ("T", "C", 3, 0)]
INVALID = [(b"  12", b"  1.5", b"20240315", b"T", b"abc"),
           (b" abc", b"x.x  ", b"20241301", b"?", b"   "),
           (b"    ", b"     ", b"        ", b" ", b"xyz")]


def test_invalid_values_missing_counted_or_kept_as_text(write_table):
    path = write_table(dbase3(INVALID_FIELDS, INVALID))
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        df = udfdll.read_table(path)
    assert df.isna().values.tolist() == [[False] * 5, [True, True, True, True, False],
                                         [True, True, True, True, False]]
    messages = sorted(str(w.message).split(": ", 1)[1] for w in said)
    assert messages == ["field D: 1 value of 3 no calendar date: missing",
                        "field N: 1 value of 3 not readable as its type: missing",
                        "field R: 1 value of 3 not readable as its type: missing"]
    assert all(w.category is udfdll.UnrepresentableValueWarning for w in said)
    text = udfdll.read_table(path, invalid="text")
    assert text.values.tolist() == [["12", "1.5", "20240315", "T", "abc"],
                                    ["abc", "x.x", "20241301", "?", ""],
                                    [None, None, None, None, "xyz"]]
    with pytest.raises(ValueError, match="field N: 1 value of 3 not readable"):
        udfdll.read_table(path, errors="raise")
    assert len(udfdll.read_table(path, errors="raise", columns=["T", "L"])) == 3


@pytest.mark.parametrize("option, words", [
    ("memos", "memos: CITY is 5 bytes wide; a DBV pointer is 6"),
    ("dates", "dates: CITY is 5 bytes wide; a packed date is 3"),
])
def test_special_fields_width_checked(table, option, words):
    with pytest.raises(ValueError, match=words):
        udfdll.read_table(table, **{option: ["CITY"]})
