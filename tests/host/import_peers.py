#!/usr/bin/python3
"""What udf import writes, read by readers that are not ours, value for
value against the CSV it came from: Debian's python3-dbfread (every
dialect, memos included) and python3-dbf (no dBASE IV).

    import_peers.py UDF

Exit status 77 when neither reader is installed.
"""
import datetime
import decimal
import os
import shutil
import subprocess
import sys
import tempfile

UDF = sys.argv[1]
LONG = "memo " * 80 + "end"  # past 254 bytes: an M field

# (name, --fields type, values as text, the value a reader should give)
COLUMNS = [
    ("NAME", "C(12)", ["Ada", "Müller", "", "Zoë"], ["Ada", "Müller", "", "Zoë"]),
    ("PRICE", "N(8,2)", ["12.5", "-0.25", "", "100"],
     [decimal.Decimal("12.50"), decimal.Decimal("-0.25"), None, decimal.Decimal("100.00")]),
    ("QTY", "N(5)", ["1", "-20", "300", ""], [1, -20, 300, None]),
    ("BORN", "D", ["2024-02-29", "1815-12-10", "", "9999-12-31"],
     [datetime.date(2024, 2, 29), datetime.date(1815, 12, 10), None, datetime.date(9999, 12, 31)]),
    ("OK", "L", ["true", "false", "", "T"], [True, False, None, True]),
    ("NOTES", "M", ["short", "", LONG, "x"], ["short", "", LONG, "x"]),
]
VFP_COLUMNS = [
    ("CNT", "I", ["7", "-2147483648", "", "0"], [7, -2147483648, 0, 0]),
    ("RATE", "B", ["0.5", "-1e10", "", "3"], [0.5, -1e10, 0.0, 3.0]),
    ("AT", "T", ["2024-03-15T10:20:30", "", "2000-01-01 00:00:00", "1999-12-31T23:59:59"],
     [datetime.datetime(2024, 3, 15, 10, 20, 30), None, datetime.datetime(2000, 1, 1),
      datetime.datetime(1999, 12, 31, 23, 59, 59)]),
]


def csv_text(columns):
    def quoted(v):
        return '"%s"' % v.replace('"', '""') if any(c in v for c in ',"\n') else v
    rows = [",".join(c[0] for c in columns)]
    for i in range(4):
        rows.append(",".join(quoted(c[2][i]) for c in columns))
    return "\n".join(rows) + "\n"


def near(a, b):
    if isinstance(a, float) and isinstance(b, float):
        return abs(a - b) <= 1e-9 * max(1.0, abs(b))
    if isinstance(a, decimal.Decimal) or isinstance(b, decimal.Decimal):
        return a is not None and b is not None and decimal.Decimal(str(a)) == decimal.Decimal(str(b))
    return a == b


def with_dbfread(path, names):
    import dbfread
    t = dbfread.DBF(path, load=True, encoding="cp1252")
    return [[r[n] for n in names] for r in t.records]


def with_dbf(path, names):
    import dbf
    t = dbf.Table(path)
    t.open(dbf.READ_ONLY)
    try:
        out = []
        for r in t:
            row = []
            for n in names:
                v = r[n.lower()]
                row.append(v.rstrip() if isinstance(v, str) else v)
            out.append(row)
        return out
    finally:
        t.close()


def readers():
    found = []
    try:
        import dbfread  # noqa: F401
        found.append(("dbfread", with_dbfread))
    except ImportError:
        pass
    try:
        import dbf  # noqa: F401
        found.append(("python3-dbf", with_dbf))
    except ImportError:
        pass
    return found


# What python3-dbf gives for a blank where dbfread gives None.
DBF_BLANKS = {"C(12)": "", "N(8,2)": None, "N(5)": None, "D": None, "L": None, "M": "",
              "I": 0, "B": 0.0, "T": None}


def main():
    found = readers()
    if not found:
        print("skipped: neither dbfread nor python3-dbf is installed")
        return 77
    faults = 0
    compared = 0
    tmp = tempfile.mkdtemp()
    try:
        for dialect in ("dbase3", "dbase4", "foxpro", "vfp"):
            columns = COLUMNS + (VFP_COLUMNS if dialect == "vfp" else [])
            src = os.path.join(tmp, dialect + ".csv")
            with open(src, "w", encoding="utf-8") as f:
                f.write(csv_text(columns))
            out = os.path.join(tmp, dialect + ".dbf")
            spec = ",".join("%s %s" % (c[0], c[1]) for c in columns)
            r = subprocess.run([UDF, "import", src, "-o", out, "--fields", spec, "--dialect", dialect],
                               capture_output=True, text=True, check=False)
            if r.returncode != 0:
                print("FAIL: udf import --dialect %s: %s" % (dialect, r.stderr))
                faults += 1
                continue
            names = [c[0] for c in columns]
            for reader, read in found:
                if reader == "python3-dbf" and dialect == "dbase4":
                    continue  # it reads no dBASE IV table
                got = read(out, names)
                for i in range(4):
                    for k, c in enumerate(columns):
                        want = c[3][i]
                        if reader == "python3-dbf" and c[2][i] == "":
                            want = DBF_BLANKS[c[1]]
                        elif reader == "dbfread" and c[2][i] == "" and c[1] in ("I", "B", "M"):
                            want = {"I": 0, "B": 0.0, "M": None}[c[1]]  # no memo: no block
                        compared += 1
                        if not near(got[i][k], want):
                            faults += 1
                            print("FAIL: %s reads %s record %d field %s as %r, not %r" %
                                  (reader, dialect, i + 1, c[0], got[i][k], want))
    finally:
        shutil.rmtree(tmp)
    print("values compared: %d" % compared)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
