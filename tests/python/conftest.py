"""Shared by the udfdll tests: where the sources and udf are, and a small
writer of dBASE III tables for cases no fixture holds."""
import os
import struct

import pytest

SOURCE = os.environ.get("UDF_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
FIXTURES = os.path.join(SOURCE, "tests", "fixtures")
UDF = os.environ.get("UDF_COMMAND", os.path.join(SOURCE, "build", "dev", "bin", "udf"))


def dbase3(fields, records, deleted=(), driver=0x03):
    """A dBASE III table: fields as (name, type, width, decimals), records as
    tuples of bytes; the records numbered (from 0) in `deleted` are deleted."""
    header_size = 32 + 32 * len(fields) + 1
    record_size = 1 + sum(f[2] for f in fields)
    out = bytearray(struct.pack("<BBBBIHH20x", 0x03, 124, 1, 2, len(records),
                                header_size, record_size))
    out[29] = driver
    for name, kind, width, decimals in fields:
        out += struct.pack("<11sc4xBB14x", name.encode(), kind.encode(), width, decimals)
    out += b"\r"
    for n, record in enumerate(records):
        out += b"*" if n in deleted else b" "
        for (_, _, width, _), value in zip(fields, record):
            assert len(value) == width, (value, width)
            out += value
    return bytes(out + b"\x1a")


@pytest.fixture
def write_table(tmp_path):
    def write(data, name="t.dbf"):
        path = tmp_path / name
        path.write_bytes(data)
        return str(path)
    return write
