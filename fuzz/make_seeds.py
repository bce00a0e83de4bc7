#!/usr/bin/env python3
"""Seeds fuzz/corpus/<target>/ from tests/fixtures: the tables whole, and
the field values, pointers and dates they hold for the byte exports.
  fuzz/make_seeds.py [target...]   (default: every target)"""
import glob
import hashlib
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIX = os.path.join(ROOT, "tests", "fixtures")


def fields_of(table):
    if len(table) < 32:
        return []
    header, = struct.unpack("<H", table[8:10])
    records, = struct.unpack("<I", table[4:8])
    size, = struct.unpack("<H", table[10:12])
    out, at, offset = [], 32, 1
    while at + 32 <= min(header, len(table)) and table[at] != 0x0D:
        width = table[at + 16]
        for r in range(records):
            start = header + r * size + offset
            out.append(table[start:start + width])
        offset += width
        at += 32
    return out


WANTED = set(sys.argv[1:])


def put(target, data):
    if WANTED and target not in WANTED:
        return
    d = os.path.join(ROOT, "fuzz", "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, hashlib.sha1(data).hexdigest()[:16]), "wb") as f:
        f.write(data)


tables = {os.path.basename(p): open(p, "rb").read() for p in sorted(glob.glob(os.path.join(FIX, "*.dbf")))}
values = {v for t in tables.values() for v in fields_of(t) if v}
for name, t in tables.items():
    put("dbf_table", t)
    put("dbf_decode", t)
for v in values:
    for target in ("char2hex", "reversed_string", "insert_underscore", "hex2dec", "unpack_date"):
        put(target, v)
    if len(v) == 6:
        put("dbv_convert_pointer", v)
    b = int.from_bytes((v + b"\0\0\0")[:3], "big")
    put("bytes2date", format(b, "032b").encode())
    put("hexa_and_bits", bytes([0]) + struct.pack("<i", b))
    put("hexa_and_bits", bytes([5]) + v)
for p in (b"C:\\X\\Y.TXT", b"Y", b"", b"C:\\DATA\\CUST.DBF", b"A.B.DBF", b"\\\\srv\\share/a.b.c"):
    put("split_path", p)
dbv = open(os.path.join(FIX, "host_dates.dbv"), "rb").read()
hello = b"x" * 300 + b"\x05\0\0\0~~Hello" + b"y" * 89
for v in values:
    if len(v) == 6:
        put("dbv_memo", v + dbv)
        put("dbv_memo", v + hello)
# memo_file: the layout and field byte (0x80: FoxPro, M, a 4-byte number), the
# field, a memo file of the fixtures.
for pick, memo in ((0, "memo_db3.dbt"), (1, "memo_db4.dbt"), (2, "memo_fp.fpt"), (0x80, "memo_vfp.fpt")):
    body = open(os.path.join(FIX, memo), "rb").read()
    for block in (1, 2, 3):
        field = struct.pack("<I", block) + b"\0" * 6 if pick & 0x80 else b"%10d" % block
        put("memo_file", bytes([pick]) + field + body)
# dbf_codepages: each code page's texts and a field type, as the target's
# first two bytes pick them.
for p in sorted(glob.glob(os.path.join(FIX, "codepages", "*.dbf"))):
    for v in {v for v in fields_of(open(p, "rb").read()) if v.strip()}:
        for pick in range(35):
            put("dbf_codepages", bytes([pick, 0]) + v)
