#!/usr/bin/python3
"""Checks what a command gives for tables against Python's dbfread reading
the same files: every field of every record, deleted ones apart.

    check_dbfread.py [--encoding TABLE=CODEC]... COMMAND... -- TABLE_OR_DIR...

COMMAND, with {table} and {deleted} replaced by a table and "skip" or
"only" (appended when it names neither), must print the records, live or
deleted, as JSON Lines. Exit status 77 (skipped) without dbfread. A table whose file ends
inside a record is compared over its whole records; bytes a code page
lacks are U+FFFD on both sides. Memo fields are compared too (binary
memos as upper-case hex), except in a dBASE IV .dbt: dbfread reads it in
512-byte blocks whatever its header says, and the length as the text's.
dbfread knows no .cpg file and reads a table whose language driver names
no code page as ASCII: such a table is read in what its .cpg names, or
else in each code page the command may choose for it, and one must agree.
Visual FoxPro's null flags, a field of bytes to dbfread, are applied to its
values first.
--encoding gives dbfread the code page a table's text is really in (by the
table's file name), for tables whose header names none or the wrong one.
--no-nul: NUL characters are left out of dbfread's texts, as they are of
the command's where its output holds none (PostgreSQL's text).
"""
import contextlib
import datetime
import decimal
import glob
import io
import json
import os
import struct
import subprocess
import sys
import tempfile

try:
    import dbfread
except ImportError:
    print("skipped: python3-dbfread is not installed")
    sys.exit(77)

MEMO_TYPES = set("MGP")
DBASE3_MEMO = 0x83
VISUAL_FOXPRO = (0x30, 0x31, 0x32)
SYSTEM, NULLABLE = 0x01, 0x02  # a field's flags, dbfread's reserved1


class Dbase4MemosLeftOut(dbfread.FieldParser):
    def parseM(self, field, data):
        return None

    parseG = parseP = parseM


def tables(paths):
    for p in paths:
        if os.path.isdir(p):
            for root, _, files in os.walk(p):
                for f in sorted(files):
                    if f.lower().endswith(".dbf"):
                        yield os.path.join(root, f)
        else:
            yield p


def whole_copy(path, tmp):
    """The table with its count cut to the records the file holds whole."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    count, header, size = struct.unpack_from("<IHH", data, 4) if len(data) >= 32 else (0, 0, 0)
    if size == 0 or header > len(data):
        return None
    whole = min(count, (len(data) - header) // size)
    if whole == count:
        return path
    struct.pack_into("<I", data, 4, whole)
    out = os.path.join(tmp, os.path.basename(path))
    with open(out, "wb") as f:
        f.write(data[:header + whole * size])
    return out


def with_nulls(table):
    """Turns dbfread's records into what they are under Visual FoxPro's null
    flags, which dbfread leaves as a field of bytes: each field that may be
    null takes the next bit of the last system field of type 0; a varchar
    would take one before it, but dbfread reads no varchar."""
    hidden = [f.name for f in table.fields if f.type == "0" and f.reserved1 & SYSTEM]
    if table.header.dbversion not in VISUAL_FOXPRO or not hidden:
        return lambda record: record
    nullable = [f.name for f in table.fields if f.reserved1 & NULLABLE]

    def apply(record):
        record = dict(record)
        bits = int.from_bytes(record.pop(hidden[-1]), "little")
        for bit, name in enumerate(nullable):
            if bits >> bit & 1:
                record[name] = None
        return record
    return apply


NO_NUL = False


def same(theirs, ours):
    if NO_NUL and isinstance(theirs, str):
        theirs = theirs.replace("\0", "")
    if theirs is None or isinstance(theirs, bool):
        return theirs is ours or theirs == ours and type(ours) is bool
    if isinstance(theirs, datetime.datetime):
        return isinstance(ours, str) and datetime.datetime.fromisoformat(ours) == theirs
    if isinstance(theirs, datetime.date):
        return ours == theirs.isoformat()
    if isinstance(theirs, decimal.Decimal):
        return isinstance(ours, decimal.Decimal) and ours == theirs
    if isinstance(theirs, bytes):
        return ours == theirs.hex().upper()
    if isinstance(theirs, (int, float)):
        return isinstance(ours, (int, decimal.Decimal)) and not isinstance(ours, bool) and \
            float(ours) == float(theirs)
    return ours == theirs


def unique_names(names):
    """Names met twice (in any case) get _2, _3, ..., as udf export names them."""
    taken = {n.upper() for n in names}
    seen, out = set(), []
    for n in names:
        fresh, k = n, 2
        if n.upper() in seen:
            while (fresh := f"{n}_{k}").upper() in taken:
                k += 1
        taken.add(fresh.upper())
        seen.add(fresh.upper())
        out.append(fresh)
    return out


def command_for(command, path, which):
    if not any("{table}" in w for w in command):
        return command + [path, which]
    return [w.replace("{table}", path).replace("{deleted}", which) for w in command]


def encodings(path):
    """What dbfread reads the table in: its own choice (None), or the candidates."""
    for cpg in glob.glob(glob.escape(os.path.splitext(path)[0]) + ".*"):
        if cpg.lower().endswith(".cpg"):
            with open(cpg, encoding="ascii", errors="replace") as f:
                name = f.read().strip().lower()
            name = name.removeprefix("ansi").lstrip(" _")  # ANSI 1252
            if name.startswith("8859"):  # 88591: ISO 8859-1
                return ["iso8859_" + name[4:].lstrip("-_")]
            return ["cp" + name if name.isdigit() else name]
    with open(path, "rb") as f:
        head = f.read(32)
    return [None] if len(head) < 32 or head[29] != 0 else ["utf-8", "cp850", "cp1252", "cp437"]


def check_any(command, path, tmp):
    """check() in each encoding until one agrees; the first one's faults else."""
    first = None
    for encoding in encodings(path):
        said = io.StringIO()
        with contextlib.redirect_stdout(said):
            faults = check(command, path, tmp, encoding)
        if not faults:
            return 0
        first = first or (faults, said.getvalue())
    print(first[1], end="")
    return first[0]


def check(command, path, tmp, encoding=None):
    whole = whole_copy(path, tmp)
    if whole is None:
        refused = subprocess.run(command_for(command, path, "skip"), capture_output=True,
                                 check=False)
        if refused.returncode != 1:
            print(f"{path}: no table, yet status {refused.returncode}")
            return 1
        return 0
    table = dbfread.DBF(whole, ignore_missing_memofile=True, char_decode_errors="replace",
                        encoding=encoding, recfactory=list)
    dbase4_memos = (table.memofilename or "").lower().endswith(".dbt") and \
        table.header.dbversion != DBASE3_MEMO
    if dbase4_memos:
        table = dbfread.DBF(whole, ignore_missing_memofile=True, char_decode_errors="replace",
                            encoding=encoding, recfactory=list,
                            parserclass=Dbase4MemosLeftOut)
    names = unique_names([f.name for f in table.fields])
    kinds = {name: f.type for name, f in zip(names, table.fields)}
    faults = 0
    nulls = with_nulls(table)
    for which, pairs in (("skip", table.records), ("only", table.deleted)):
        records = [nulls(dict(zip(names, (value for _, value in r)))) for r in pairs]
        run = subprocess.run(command_for(command, path, which), capture_output=True, check=False)
        if run.returncode != 0:
            print(f"{path}: {which}: status {run.returncode}: {run.stderr.decode()}")
            return 1
        ours = [json.loads(line, parse_float=decimal.Decimal)
                for line in run.stdout.decode("utf-8").splitlines()]
        if len(ours) != len(records):
            print(f"{path}: {which}: {len(ours)} records, dbfread has {len(records)}")
            faults += 1
        for n, (t, o) in enumerate(zip(records, ours), 1):
            if list(t.keys()) != list(o.keys()):
                print(f"{path}: record {n}: fields {list(o.keys())}, dbfread {list(t.keys())}")
                faults += 1
                continue
            for name, value in t.items():
                if (kinds[name] in MEMO_TYPES and dbase4_memos) or \
                        (kinds[name] == "B" and table.header.dbversion not in (0x30, 0x31, 0x32)):
                    continue
                if not same(value, o[name]):
                    print(f"{path}: {which} {n} {name}: {o[name]!r}, dbfread {value!r}")
                    faults += 1
    return faults


def main(argv):
    global NO_NUL
    known = {}  # the code page a table's text is really in, by its file name
    if len(argv) > 1 and argv[1] == "--no-nul":
        NO_NUL = True
        argv = argv[:1] + argv[2:]
    while len(argv) > 2 and argv[1] == "--encoding":
        name, codec = argv[2].split("=", 1)
        known[name] = codec
        argv = argv[:1] + argv[3:]
    cut = argv.index("--")
    command, paths = argv[1:cut], argv[cut + 1:]
    faults = 0
    checked = 0
    with tempfile.TemporaryDirectory() as tmp:
        for path in tables(paths):
            truth = known.get(os.path.basename(path))
            faults += check(command, path, tmp, truth) if truth else check_any(command, path, tmp)
            checked += 1
    print(f"{checked} tables checked against dbfread, {faults} differences")
    return 1 if faults or not checked else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
