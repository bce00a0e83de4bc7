#!/usr/bin/python3
"""Writes a dBASE III table from a list of fields, the bytes exactly as given, for
tables no writer would make (a keyword or a repeated field name, a number
field holding what its type cannot):

    make_table.py OUT 'NAME:C:10:0,QTY:N:3:0' 'Ada|1.5' 'Bob|7'

Each record's values are padded to their field's width (left for C,
right for the others)."""
import struct
import sys


def header(fields, count):
    """The header of a table of COUNT records, its fields (name, type, width,
    decimals), up to its end byte."""
    size = 1 + sum(w for _, _, w, _ in fields)
    out = struct.pack("<BBBBIHH20x", 0x03, 124, 1, 1, count, 32 * len(fields) + 33, size)
    for name, kind, width, decimals in fields:
        out += struct.pack("<11sc4xBB14x", name.encode("ascii"), kind.encode("ascii"), width,
                           decimals)
    return out + b"\r"


def repeated(path, count):
    """COUNT records of one text and one number: a table big enough that a
    load of it takes seconds."""
    with open(path, "wb") as f:
        f.write(header([("NAME", "C", 40, 0), ("QTY", "N", 10, 0)], count))
        f.write((b" " + b"x" * 40 + b"1234567".rjust(10)) * count + b"\x1a")


def main(out, layout, *records):
    fields = [(n, t, int(w), int(d)) for n, t, w, d in (f.split(":") for f in layout.split(","))]
    body = b""
    for record in records:
        body += b" "
        for (_, kind, width, _), value in zip(fields, record.split("|")):
            value = value.encode("latin-1")
            body += value.ljust(width) if kind == "C" else value.rjust(width)
    with open(out, "wb") as f:
        f.write(header(fields, len(records)) + body + b"\x1a")


if __name__ == "__main__":
    main(*sys.argv[1:])
