#!/usr/bin/python3
"""What udf copy writes, read by readers that are not ours: each copy must
read, value for value, as the table it was copied from reads in the same
reader.

    copy_peers.py UDF FIXTURE_DIR

The copies: every committed table as it is, and the tables again through
--dialect, --pack and --encoding. Readers: Debian's python3-dbfread (every
dialect; memos too, but for a dBASE IV .dbt, which dbfread reads in blocks
of 512 bytes whatever its header says), python3-dbf (no dBASE IV: it writes
none and reads none) and GDAL's ogr2ogr -f CSV (fields other than memos: it
reads none). A reader that cannot read the original is not asked about the
copy. Exit status 77 when none of the readers is installed.
"""
import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile

UDF, FIXTURES = sys.argv[1], sys.argv[2]
DBASE4 = 0x8B
MEMO_TYPES = set("MGP")

# (table, options): copies beyond the plain one of every table.
VARIANTS = [
    ("memo_db3.dbf", ["--dialect", "foxpro"]),
    ("memo_db3.dbf", ["--dialect", "vfp"]),
    ("memo_db3.dbf", ["--dialect", "dbase4"]),
    ("memo_fp.dbf", ["--dialect", "dbase3"]),
    ("memo_vfp.dbf", ["--pack"]),
    ("table_vfp.dbf", ["--pack", "--fields", "STAMP,NAME,PRICE"]),
    ("table_vfp_nulls.dbf", ["--dialect", "vfp"]),
    ("table_fp.dbf", ["--dialect", "vfp"]),
    ("table_db3memo.dbf", ["--dialect", "foxpro"]),
    ("table_cp850.dbf", ["--encoding", "1252"]),
    ("table_cp1251.dbf", ["--encoding", "utf-8", "--fields", "ID"]),
    ("memo_oem.dbf", ["--encoding", "1252", "--fields", "NAME,N"]),
]


def copies(tmp):
    """(original, copy, options) for each copy udf made."""
    made = []
    plain = [(f, []) for f in sorted(os.listdir(FIXTURES)) if f.lower().endswith(".dbf")]
    for n, (name, opts) in enumerate(plain + VARIANTS):
        out = os.path.join(tmp, str(n), name)
        os.makedirs(os.path.dirname(out))
        r = subprocess.run([UDF, "copy", os.path.join(FIXTURES, name), "-o", out] + opts,
                           capture_output=True, check=False)
        if r.returncode == 0:
            made.append((os.path.join(FIXTURES, name), out, opts))
    return made


def version(path):
    with open(path, "rb") as f:
        return f.read(1)[0]


def with_dbfread(path, fields=None, memos=True):
    import dbfread

    parser = dbfread.FieldParser if memos else NoMemos
    t = dbfread.DBF(path, load=True, char_decode_errors="replace", parserclass=parser,
                    ignore_missing_memofile=True)
    names = fields or t.field_names
    return [[r.get(f) for f in names] for r in t.records]


def with_dbf(path, fields=None, memos=True):
    import dbf

    if version(path) == DBASE4:
        return None  # python3-dbf reads no dBASE IV table
    t = dbf.Table(path)
    t.open(dbf.READ_ONLY)
    try:
        names = [n.lower() for n in fields] if fields else t.field_names
        rows = []
        for r in t:
            if dbf.is_deleted(r):
                continue
            rows.append([strip(r[n]) for n in names])
        return rows
    finally:
        t.close()


def live_whole_records(path):
    """The live records that end inside the file: what a copy keeps."""
    with open(path, "rb") as f:
        data = f.read()
    header, size = int.from_bytes(data[8:10], "little"), int.from_bytes(data[10:12], "little")
    whole = (len(data) - header) // size if size else 0
    return sum(data[header + i * size] != ord("*") for i in range(whole))


def strip(v):
    return v.rstrip() if isinstance(v, str) else v


def with_ogr(path, fields=None, memos=False):
    r = subprocess.run(["ogr2ogr", "-f", "CSV", "/vsistdout/", path], capture_output=True,
                       check=False)
    if r.returncode != 0:
        return None
    rows = list(csv.reader(io.StringIO(r.stdout.decode("utf-8", "replace"))))
    if not rows:
        return []
    header = rows[0]
    memo = memo_fields(path)
    names = [n for n in (fields or header) if n.upper() not in memo]
    at = [header.index(n) for n in names if n in header]
    return [[row[i] for i in at] for row in rows[1:]]


def memo_fields(path):
    with open(path, "rb") as f:
        head = f.read(8192)
    names = set()
    for at in range(32, len(head) - 32, 32):
        if head[at] == 0x0D:
            break
        if chr(head[at + 11]) in MEMO_TYPES:
            names.add(head[at:at + 11].split(b"\0")[0].decode("ascii", "replace").upper())
    return names


try:
    import dbfread

    class NoMemos(dbfread.FieldParser):
        def parseM(self, field, data):
            return None

        parseG = parseP = parseM
except ImportError:
    dbfread = None


def readers():
    found = []
    if dbfread:
        found.append(("dbfread", with_dbfread))
    try:
        import dbf  # noqa: F401
        found.append(("python3-dbf", with_dbf))
    except ImportError:
        pass
    if shutil.which("ogr2ogr"):
        found.append(("ogr2ogr", with_ogr))
    return found


def fields_of(opts):
    return opts[opts.index("--fields") + 1].split(",") if "--fields" in opts else None


def main():
    found = readers()
    if not found:
        print("skipped: none of dbfread, python3-dbf, ogr2ogr is installed")
        return 77
    faults = 0
    compared = {name: 0 for name, _ in found}
    tmp = tempfile.mkdtemp()
    try:
        made = copies(tmp)
        for original, copy, opts in made:
            for name, read in found:
                if name == "python3-dbf" and version(copy) == DBASE4:
                    continue
                fields = fields_of(opts)
                # The dBASE IV fixtures' .dbt has blocks dbfread misreads.
                memos = version(original) != DBASE4
                try:
                    want = read(original, fields, memos)
                except Exception:  # a table this reader cannot read: nothing to hold the copy to
                    continue
                if want is None:
                    continue
                want = want[:live_whole_records(original)]  # a record cut short is left out
                try:
                    got = read(copy, fields, memos)
                except Exception as e:  # noqa: BLE001
                    got = "fails: %s" % e
                compared[name] += 1
                if got != want:
                    faults += 1
                    print("FAIL: %s reads the copy %s %s unlike its original:\n  %r\n  %r" %
                          (name, os.path.basename(original), " ".join(opts), want, got))
    finally:
        shutil.rmtree(tmp)
    print("copies compared: " + ", ".join("%s %d" % kv for kv in compared.items()))
    if min(compared.values()) < 10:
        print("FAIL: too few copies compared")
        faults += 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
