"""read_table against dbfread, an independent reader, on every fixture table."""
import datetime
import decimal
import glob
import os
import re
import sys
import warnings

import dbfread
import pandas as pd
import pytest

import udfdll
from conftest import FIXTURES, SOURCE

# dbfread's reading mended as udf's own check against it mends it.
sys.path.insert(0, os.path.join(SOURCE, "tests", "host"))
from check_dbfread import (Dbase4MemosLeftOut, unique_names, whole_copy,  # noqa: E402
                           with_nulls)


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


# The real tables tools/debian-tables.sh fetches, where it has.
DEBIAN = os.path.join(SOURCE, "build", "debian-tables", "tree")


def debian_tables():
    found = [os.path.join(root, f) for root, _, files in os.walk(DEBIAN)
             for f in files if f.lower().endswith(".dbf")]
    return sorted(found)


def debian_truth():
    """The code page each table's text is really in, where its header names
    none, as the host's check of these tables has it."""
    with open(os.path.join(SOURCE, "tests", "host", "debian_truth.sh"), encoding="utf-8") as f:
        return dict(re.findall(r"^\s+(\S+\.dbf)=(\S+)", f.read(), re.M))


@pytest.mark.parametrize("path", tables(), ids=os.path.basename)
@pytest.mark.parametrize("deleted", ["skip", "only"])
def test_values_equal_dbfread(path, deleted, tmp_path):
    check_against_dbfread(path, deleted, tmp_path, codec(path))


@pytest.mark.skipif(not debian_tables(), reason="no tables fetched by tools/debian-tables.sh")
@pytest.mark.parametrize("path", debian_tables(), ids=lambda p: os.path.relpath(p, DEBIAN))
def test_debian_tables_equal_dbfread(path, tmp_path):
    encoding = debian_truth().get(os.path.basename(path)) or codec(path)
    check_against_dbfread(path, "skip", tmp_path, encoding)


def check_against_dbfread(path, deleted, tmp_path, encoding):
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        ours = udfdll.read_table(path, deleted=deleted, dates_out_of_range="object")
    readable = whole_copy(path, str(tmp_path)) or path
    truncated = readable != path
    assert truncated == any("left over" in str(w.message) for w in said)
    options = dict(encoding=encoding, char_decode_errors="replace", ignore_missing_memofile=True)
    # Records as lists: a name met twice keeps both values, renamed as ours are.
    table = dbfread.DBF(readable, recfactory=list, **options)
    if (table.memofilename or "").lower().endswith(".dbt") and table.header.dbversion != 0x83:
        table = dbfread.DBF(readable, recfactory=list, parserclass=Dbase4MemosLeftOut, **options)
        ours = ours.drop(columns=[f.name for f in table.fields if f.type in "MGP"])
    names = unique_names([f.name for f in table.fields])
    nulls = with_nulls(table)
    theirs = [nulls(dict(zip(names, (v for _, v in r))))
              for r in (table.records if deleted == "skip" else table.deleted)]
    assert len(ours) == len(theirs)
    for n, record in enumerate(theirs):
        record = {k: v for k, v in record.items() if k in ours.columns}
        assert list(record) == list(ours.columns)
        for name, value in record.items():
            got = plain(ours[name].iloc[n])
            assert same(value, got), (n, name, value, got)
