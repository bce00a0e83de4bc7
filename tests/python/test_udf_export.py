"""Packed dates and DBV memos against what `udf export --dates/--memo`
writes through UDF-DLL's own functions."""
import datetime
import decimal
import json
import os
import random
import shutil
import subprocess
import warnings

import pandas as pd
import pytest

import udfdll
from conftest import FIXTURES, UDF, dbase3


def exported(path, *options):
    run = subprocess.run([UDF, "export", path, "--format", "jsonl", *options],
                         capture_output=True, check=True)
    return [json.loads(line) for line in run.stdout.decode("utf-8").splitlines()]


def as_date(text):
    """The date the export's eight digits name, or None when they name none."""
    try:
        return datetime.date(int(text[:4]), int(text[4:6]), int(text[6:8]))
    except ValueError:
        return None


def date_of(cell):
    if cell is None or cell is pd.NaT:
        return None
    return cell.date() if isinstance(cell, pd.Timestamp) else cell


@pytest.fixture
def packed_table(write_table):
    rng = random.Random(7)
    values = [bytes([0xBF, 0xA0, 0xEF]), b"   ", b"\x80\x80\x80", b"\x00\x00\x00"] + \
        [rng.randbytes(3) for _ in range(3000)]
    return write_table(dbase3([("BORN", "C", 3, 0)], [(v,) for v in values]))


def test_packed_dates_equal_udf_export(packed_table):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        ours = udfdll.read_table(packed_table, dates=["BORN"], dates_out_of_range="object")["BORN"]
    theirs = exported(packed_table, "--dates", "BORN")
    assert len(ours) == len(theirs)
    for n, record in enumerate(theirs):
        assert date_of(ours.iloc[n]) == as_date(record["BORN"]), (n, record)
    assert ours.dtype == object  # asked for: random years reach past 2262


def test_dbv_memos_and_dates_equal_udf_export(tmp_path):
    for name in ("host_dates.dbf", "host_dates.dbv"):
        shutil.copy(os.path.join(FIXTURES, name), tmp_path / name.upper())  # any case
    path = str(tmp_path / "HOST_DATES.DBF")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        ours = udfdll.read_table(path, dates=["BORN", "DIED"], memos=["NOTES"])
    theirs = exported(path, "--dates", "BORN,DIED", "--memo", "NOTES")
    assert str(ours["BORN"].dtype) == "datetime64[ns]"
    assert len(ours) == len(theirs)
    for n, record in enumerate(theirs):
        assert (ours["NOTES"][n] or "") == record["NOTES"]
        for field in ("BORN", "DIED"):
            assert date_of(ours[field][n]) == as_date(record[field])


def number_texts(width, rng):
    """Numbers as tables write them, and the forms a reader must not take for them."""
    forms = ["-0", "007", "5.", ".5", "-.5", "+3", "1,5", "1e3", "-", ".", "*" * width,
             "1 2", "\0\0\0", "9" * 17, "9" * 18, "-" + "9" * 17, "12345678.90123456"]
    for _ in range(400):
        digits = rng.randint(1, 17)
        text = str(rng.randrange(10 ** digits))
        point = rng.randint(0, len(text) - 1)
        if point:
            text = text[:point] + "." + text[point:]
        forms.append(("-" if rng.random() < 0.3 else "") + text)
    texts = [t.rjust(width) if rng.random() < 0.8 else t.ljust(width) for t in forms]
    return [t.encode("latin-1") for t in texts if len(t) <= width]


def test_numbers_equal_udf_export(write_table):
    rng = random.Random(11)
    records = list(zip(number_texts(20, rng), number_texts(18, rng)))
    path = write_table(dbase3([("REAL", "N", 20, 2), ("WHOLE", "N", 18, 0)], records))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        ours = udfdll.read_table(path)
    assert [str(t) for t in ours.dtypes] == ["float64", "Int64"]
    run = subprocess.run([UDF, "export", path, "--format", "jsonl"], capture_output=True,
                         check=True, text=True)
    exact = [json.loads(line, parse_float=decimal.Decimal) for line in run.stdout.splitlines()]
    for n, record in enumerate(exact):
        for name in ("REAL", "WHOLE"):
            got, want = ours[name][n], record[name]
            number = isinstance(want, (int, decimal.Decimal))
            # Int64 takes whole numbers written without an exponent.
            whole = number and b"e" not in records[n][1] and want == int(want)
            if number and (name == "REAL" or whole):
                assert not pd.isna(got) and got == (float(want) if name == "REAL" else want), \
                    (n, records[n], got, want)
            else:
                assert pd.isna(got), (n, records[n], got, want)


def dbv_pointer(offset):
    low = offset.to_bytes(4, "little")
    top = sum(((b >> 7) & 1) << k for k, b in enumerate(low))
    return bytes(b & 0x7F for b in low) + bytes([0, top])


def test_shared_dbv_memos_equal_udf_export(tmp_path):
    texts = ["first memo", "caf\xe9 au lait", "third"]
    dbv, offsets = bytearray(), []
    for t in texts:
        offsets.append(len(dbv))
        data = t.encode("cp1252")
        dbv += len(data).to_bytes(4, "little") + b"\0\0" + data
    (tmp_path / "t.dbv").write_bytes(bytes(dbv))
    # Records point at the same memos again, past the file's end, and at nothing.
    pointers = [dbv_pointer(offsets[n % 3]) for n in (0, 1, 0, 2, 1, 1)] + \
        [dbv_pointer(len(dbv) + 100), dbv_pointer(offsets[1]), b" " * 6]
    path = tmp_path / "t.dbf"
    path.write_bytes(dbase3([("NOTES", "C", 6, 0)], [(p,) for p in pointers], driver=0x57))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        ours = udfdll.read_table(str(path), memos=["NOTES"])["NOTES"]
    theirs = exported(str(path), "--memo", "NOTES")
    assert [v or "" for v in ours] == [r["NOTES"] for r in theirs]
    assert ours[1] == "caf\xe9 au lait" and ours[6] is None
