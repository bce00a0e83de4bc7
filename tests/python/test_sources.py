"""Tables read from what pandas readers take: paths, open files, buffers,
archive members and streams that cannot seek; memo files beside or given."""
import gzip
import io
import os
import shutil
import zipfile

import pandas as pd
import pytest

import udfdll
from conftest import FIXTURES

TABLES = [("people.dbf", None), ("table_fp.dbf", "table_fp.fpt"),
          ("memo_db3.dbf", "memo_db3.dbt"), ("table_vfp_nulls.dbf", "table_vfp_nulls.fpt")]


class Stream(io.RawIOBase):
    """A stream that gives a few bytes a read and cannot seek: an HTTP
    response or a pipe."""

    def __init__(self, data):
        self._data = io.BytesIO(data)

    def readable(self):
        return True

    def readinto(self, buffer):
        chunk = self._data.read(min(len(buffer), 7))
        buffer[:len(chunk)] = chunk
        return len(chunk)


class ReadOnly:
    """A file object with read() alone."""

    def __init__(self, data):
        self._data = io.BytesIO(data)

    def read(self, n=-1):
        return self._data.read(n)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        pass


def opener(kind, data, tmp_path, name):
    """A binary file object of `kind` holding `data`."""
    if kind == "open file":
        (tmp_path / name).write_bytes(data)
        return open(tmp_path / name, "rb")
    if kind == "BytesIO":
        return io.BytesIO(data)
    if kind == "BytesIO at an offset":
        buffer = io.BytesIO(b"junk before" + data)
        buffer.seek(len(b"junk before"))
        return buffer
    if kind == "zip member":
        archive = io.BytesIO()
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr(name, data)
        return zipfile.ZipFile(archive).open(name)
    if kind == "gzip":
        return gzip.open(io.BytesIO(gzip.compress(data)))
    if kind == "stream without seek":
        return io.BufferedReader(Stream(data), 16)
    if kind == "read() alone":
        return ReadOnly(data)
    raise AssertionError(kind)


KINDS = ["open file", "BytesIO", "BytesIO at an offset", "zip member", "gzip",
         "stream without seek", "read() alone"]


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("table, memo", TABLES, ids=[t[0] for t in TABLES])
def test_file_objects_read_as_the_path_does(tmp_path, kind, table, memo):
    path = os.path.join(FIXTURES, table)
    expected = udfdll.read_table(path, deleted="all")
    data = open(path, "rb").read()
    memo_file = None if memo is None else \
        opener(kind, open(os.path.join(FIXTURES, memo), "rb").read(), tmp_path, memo)
    with opener(kind, data, tmp_path, table) as f:
        got = udfdll.read_table(f, deleted="all", memo=memo_file)
    pd.testing.assert_frame_equal(got, expected)


@pytest.mark.parametrize("kind", ["BytesIO", "zip member", "stream without seek"])
def test_chunks_and_describe_from_file_objects(tmp_path, kind):
    path = os.path.join(FIXTURES, "people.dbf")
    data = open(path, "rb").read()
    with opener(kind, data, tmp_path, "people.dbf") as f:
        chunks = list(udfdll.iter_tables(f, chunksize=2))
    pd.testing.assert_frame_equal(pd.concat(chunks), udfdll.read_table(path))
    with opener(kind, data, tmp_path, "people.dbf") as f:
        assert udfdll.describe(f)["fields"] == udfdll.describe(path)["fields"]


def test_dbv_memos_given_as_memo(tmp_path):
    path = os.path.join(FIXTURES, "host_dates.dbf")
    expected = udfdll.read_table(path, dates=["BORN"], memos=["NOTES"])
    with open(path, "rb") as f, open(os.path.join(FIXTURES, "host_dates.dbv"), "rb") as m:
        got = udfdll.read_table(f, dates=["BORN"], memos=["NOTES"], memo=m)
    pd.testing.assert_frame_equal(got, expected)
    got = udfdll.read_table(io.BytesIO(open(path, "rb").read()), dates=["BORN"],
                            memos=["NOTES"], memo=os.path.join(FIXTURES, "host_dates.dbv"))
    pd.testing.assert_frame_equal(got, expected)


@pytest.mark.parametrize("table, memo_options, words", [
    ("table_fp.dbf", {}, r"table_fp.dbf's memo file \(.dbt or .fpt\)"),
    ("host_dates.dbf", {"memos": ["NOTES"]}, r"host_dates.dbf's DBV file \(.dbv\)"),
])
def test_a_missing_memo_file_is_named(tmp_path, table, memo_options, words):
    shutil.copy(os.path.join(FIXTURES, table), tmp_path / table)
    path = str(tmp_path / table)
    with pytest.raises(FileNotFoundError, match=words):
        udfdll.read_table(path, **memo_options)
    with pytest.raises(FileNotFoundError, match=r"give it as memo="):
        udfdll.read_table(io.BytesIO(open(path, "rb").read()), **memo_options)
    with pytest.warns(udfdll.MissingMemoWarning, match="its memos are missing") as said:
        df = udfdll.read_table(path, memo_missing="ignore", **memo_options)
    memo_column = memo_options.get("memos", ["MEMO"])[0] if "memos" in memo_options else \
        next(c for c in df.columns if df[c].isna().all())
    assert df[memo_column].isna().all()
    assert len([w for w in said if w.category is udfdll.MissingMemoWarning]) == 1


def test_file_object_errors_pass_through():
    class Broken(io.BytesIO):
        def readinto(self, buffer):
            if self.tell() > 0:
                raise OSError("the disk went away")
            return super().readinto(buffer)

    with pytest.raises(OSError, match="the disk went away"):
        udfdll.read_table(Broken(open(os.path.join(FIXTURES, "people.dbf"), "rb").read()))
