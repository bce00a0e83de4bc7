"""read_table against dbfread, an independent reader, on every fixture table."""
import datetime
import decimal
import glob
import os
import sys
import warnings

import dbfread
import pandas as pd
import pytest

import udfdll
from conftest import FIXTURES, SOURCE

# dbfread's reading mended as udf's own check against it mends it.
sys.path.insert(0, os.path.join(SOURCE, "tests", "host"))
from check_dbfread import Dbase4MemosLeftOut, whole_copy, with_nulls  # noqa: E402


def tables():
    found = glob.glob(os.path.join(FIXTURES, "*.dbf")) + \
        glob.glob(os.path.join(FIXTURES, "codepages", "*.dbf"))
    return sorted(p for p in found if "notatable" not in p)


MAC = {"10000": "mac_roman", "10006": "mac_greek", "10007": "mac_cyrillic", "10029": "mac_latin2"}


def codec(path):
    facts = udfdll.describe(path)
    number = facts["code_page"] if facts["code_page_from"] == "language driver" else None
    name = str(number or facts["encoding"]).lower()
    if name in ("65001", "utf-8", "utf8"):
        return "utf-8"
    if name in MAC:
        return MAC[name]
    return "cp" + name if name.isdigit() else name


def plain(value):
    """A DataFrame cell as dbfread gives it: None for missing, Python types."""
    if value is None or value is pd.NA or value is pd.NaT:
        return None
    if isinstance(value, float) and value != value:
        return None
    if isinstance(value, pd.Timestamp):
        return value.to_pydatetime()
    return value.item() if hasattr(value, "item") else value


def same(theirs, ours):
    if isinstance(theirs, datetime.datetime):
        return ours == theirs
    if isinstance(theirs, datetime.date):
        if type(ours) is datetime.date:  # dates_out_of_range="object"
            return ours == theirs
        return isinstance(ours, datetime.datetime) and ours.date() == theirs and \
            ours.time() == datetime.time()
    if isinstance(theirs, bytes):
        return type(ours) is bytes and ours == bytes(theirs)
    if isinstance(theirs, (decimal.Decimal, float)) and not isinstance(theirs, bool):
        return ours is not None and float(ours) == float(theirs)
    return ours == theirs and type(ours) is type(theirs)


@pytest.mark.parametrize("path", tables(), ids=os.path.basename)
@pytest.mark.parametrize("deleted", ["skip", "only"])
def test_values_equal_dbfread(path, deleted, tmp_path):
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        ours = udfdll.read_table(path, deleted=deleted, dates_out_of_range="object")
    readable = whole_copy(path, str(tmp_path)) or path
    truncated = readable != path
    assert truncated == any("left over" in str(w.message) for w in said)
    options = dict(encoding=codec(path), char_decode_errors="replace", ignore_missing_memofile=True)
    table = dbfread.DBF(readable, **options)
    if (table.memofilename or "").lower().endswith(".dbt") and table.header.dbversion != 0x83:
        table = dbfread.DBF(readable, parserclass=Dbase4MemosLeftOut, **options)
        ours = ours.drop(columns=[f.name for f in table.fields if f.type in "MGP"])
    nulls = with_nulls(table)
    theirs = [nulls(r) for r in (table.records if deleted == "skip" else table.deleted)]
    assert len(ours) == len(theirs)
    for n, record in enumerate(theirs):
        record = {k: v for k, v in record.items() if k in ours.columns}
        assert list(record) == list(ours.columns)
        for name, value in record.items():
            got = plain(ours[name].iloc[n])
            assert same(value, got), (n, name, value, got)
