#!/usr/bin/python3
"""Loads a table into a database with udf and prints its rows back as JSON
Lines, as check_dbfread.py wants them (binary values as upper-case hex,
truth as true or false), after checking each column's type against the
type its field should have there:

    rows.py pgsql STATE UDF TABLE DELETED    the script, through psql
    rows.py server STATE UDF TABLE DELETED   udf's own load (-o postgresql://)
    rows.py sqlite TMPDIR UDF TABLE DELETED  a new SQLite file, read by Python
    rows.py mysql STATE UDF TABLE DELETED    the script, through the mariadb client
    rows.py mysqldirect STATE UDF TABLE DELETED  udf's own load (-o mysql://)

STATE holds the directory of the test server (pg_server.sh, or
mariadb_server.sh for MariaDB). Column names keep their case
(--keep-case), as dbfread gives them.
"""
import datetime
import decimal
import json
import os
import subprocess
import sqlite3
import sys

import dbfread


def expected_pg(field):
    """The type udf should give a field, in PostgreSQL's words."""
    t, w = field.type, field.length
    if t in "CV":
        return f"character varying({w})"
    if t in "NF":
        return "numeric"
    if t in "I+":
        return "integer" if w == 4 else "bytea"
    if t in "BOYT@" and w != 8:
        return "bytea"
    fixed = {"D": "date", "L": "boolean", "M": "text", "B": "double precision",
             "O": "double precision", "Y": "numeric(19,4)", "T": "timestamp without time zone",
             "@": "timestamp without time zone"}
    return fixed.get(t, "bytea")


def expected_sqlite(field):
    t, w, d = field.type, field.length, field.decimal_count
    if t in "CVDTM@":
        return "TEXT"
    if t in "NF":
        # Wider than INTEGER's 18 or REAL's 15 digits: no type, each value as bound.
        return "INTEGER" if not d and w <= 18 else "REAL" if d and w <= 15 else ""
    return {"L": "INTEGER", "I": "INTEGER", "+": "INTEGER", "B": "REAL", "O": "REAL",
            "Y": "REAL"}.get(t, "BLOB")


def expected_mysql(field):
    """The type udf should give a field in MariaDB's words (COLUMN_TYPE); N
    and F a DECIMAL at least as wide as declared, or DOUBLE past its limits."""
    t, w, d = field.type, field.length, field.decimal_count
    if t in "NF":
        return ("decimal", d)
    if t in "CV":
        return f"varchar({w})"
    if t in "I+":
        return "int(11)" if w == 4 else "longblob"
    if t in "BOYT@" and w != 8:
        return "longblob"
    fixed = {"D": "date", "L": "tinyint(1)", "M": "longtext", "B": "double", "O": "double",
             "Y": "decimal(19,4)", "T": "datetime(3)", "@": "datetime(3)"}
    return fixed.get(t, "longblob")


def mysql_type_fits(found, want):
    if isinstance(want, tuple):  # decimal(p,s) with s >= the declared decimals, or double
        if found == "double":
            return True
        if not found.startswith("decimal("):
            return False
        return int(found[len("decimal("):-1].split(",")[1]) >= want[1]
    return found == want


def fields_of(table):
    dbf = dbfread.DBF(table, load=False, ignore_missing_memofile=True)
    return [f for f in dbf.fields if not (f.type == "0" and f.reserved1 & 1)]


def check_types(table, found, expected):
    fields = fields_of(table)
    want = [expected(f) for f in fields]
    if [t for _, t in found] != want:
        sys.exit(f"{table}: column types {found}, expected {want}")


def pgsql(state, udf, table, deleted, direct=False):
    with open(state, encoding="ascii") as f:
        where = f.read().strip()
    conninfo = f"host={where} user=postgres dbname=postgres"
    psql = ["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", conninfo]
    export = [udf, "export", table, "--format", "pgsql", "--keep-case", "--drop", "--table", "t",
              "--deleted", deleted]
    if direct:
        subprocess.run(export + ["-o", f"postgresql:///postgres?host={where}&user=postgres"],
                       check=True, capture_output=True)
    else:
        script = subprocess.run(export, check=True, capture_output=True).stdout
        subprocess.run(psql, input=script, check=True, stdout=subprocess.DEVNULL)
    types = subprocess.run(psql + ["-At", "-F", "\t", "-c",
                                   "SELECT attname, format_type(atttypid, atttypmod) FROM "
                                   "pg_attribute WHERE attrelid = 't'::regclass AND attnum > 0 "
                                   "ORDER BY attnum"],
                           check=True, capture_output=True, text=True).stdout
    found = [tuple(line.split("\t")) for line in types.splitlines()]
    check_types(table, found, expected_pg)
    # Heap order is the order of the COPY: a new table, one load.
    select = ", ".join(f'upper(encode("{n}", \'hex\')) AS "{n}"' if t == "bytea" else f'"{n}"'
                       for n, t in found)
    # A field may be named r: the row's alias is a name no field has.
    rows = subprocess.run(psql + ["-At", "-c", f"SELECT row_to_json(_udf_row) FROM (SELECT "
                                  f"{select} FROM t) _udf_row"],
                          check=True, capture_output=True).stdout
    sys.stdout.buffer.write(rows)


def sqlite(tmp, udf, table, deleted):
    path = os.path.join(tmp, "rows.db")
    if os.path.exists(path):
        os.remove(path)
    fields = fields_of(table)
    # A SQLite table needs a column: a table of no fields takes the record
    # number, left out of the rows printed.
    recno = [] if fields else ["--recno"]
    subprocess.run([udf, "export", table, "--format", "sqlite", "-o", path, "--keep-case",
                    "--table", "t", "--deleted", deleted] + recno, check=True, capture_output=True)
    db = sqlite3.connect(path)
    found = [(row[1], row[2]) for row in db.execute("PRAGMA table_info(t)")][len(recno):]
    check_types(table, found, expected_sqlite)
    logical = {f.name for f in fields if f.type == "L"}
    numbers = {f.name for f in fields if f.type in "NF"}
    columns = ", ".join(f'"{n}"' for n, _ in found) or "1"
    for row in db.execute(f"SELECT {columns} FROM t ORDER BY rowid"):
        out = []
        for (name, _), v in zip(found, row):
            if isinstance(v, bytes):
                v = json.dumps(v.hex().upper())
            elif name in logical and v is not None:
                v = json.dumps(bool(v))
            elif name in numbers and isinstance(v, str):
                v = str(decimal.Decimal(v))  # a number past REAL, kept as its text
            else:
                v = json.dumps(v)
            out.append(json.dumps(name) + ": " + v)
        print("{" + ", ".join(out) + "}")


def json_value(v):
    """A value as check_dbfread.py reads it: decimals as JSON numbers, exactly."""
    if isinstance(v, decimal.Decimal):
        return str(v)
    if isinstance(v, (datetime.date, datetime.datetime)):
        return json.dumps(v.isoformat())
    if isinstance(v, bytes):
        return json.dumps(v.hex().upper())
    return json.dumps(v)


def mysql(state, udf, table, deleted, direct=False):
    import pymysql  # pylint: disable=import-outside-toplevel
    with open(state, encoding="ascii") as f:
        socket = f.read().strip() + "/mysqld.sock"
    export = [udf, "export", table, "--format", "mysql", "--keep-case", "--drop", "--table", "t",
              "--deleted", deleted]
    if direct:
        subprocess.run(export + ["-o", f"mysql://root@/udf?socket={socket}"], check=True,
                       capture_output=True)
    else:
        script = subprocess.run(export, check=True, capture_output=True).stdout
        subprocess.run(["mariadb", "--no-defaults", "-S", socket, "-u", "root", "udf"],
                       input=script, check=True, stdout=subprocess.DEVNULL)
    db = pymysql.connect(unix_socket=socket, user="root", database="udf", charset="utf8mb4")
    with db.cursor() as c:
        c.execute("SELECT COLUMN_NAME, COLUMN_TYPE FROM information_schema.COLUMNS WHERE "
                  "TABLE_SCHEMA = 'udf' AND TABLE_NAME = 't' ORDER BY ORDINAL_POSITION")
        found = list(c.fetchall())
        want = [expected_mysql(f) for f in fields_of(table)]
        if len(found) != len(want) or not all(mysql_type_fits(t, w)
                                              for (_, t), w in zip(found, want)):
            sys.exit(f"{table}: column types {found}, expected {want}")
        logical = {f.name for f in fields_of(table) if f.type == "L"}
        c.execute("SELECT * FROM t")
        for row in c.fetchall():
            pairs = []
            for (name, _), v in zip(found, row):
                if name in logical and v is not None:
                    v = bool(v)
                pairs.append(f"{json.dumps(name)}: {json_value(v)}")
            print("{" + ", ".join(pairs) + "}")


if __name__ == "__main__":
    {"pgsql": pgsql, "sqlite": sqlite, "server": lambda *a: pgsql(*a, direct=True),
     "mysql": mysql, "mysqldirect": lambda *a: mysql(*a, direct=True)}[sys.argv[1]](*sys.argv[2:6])
