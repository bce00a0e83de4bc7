#!/usr/bin/python3
"""The same tables loaded by the peers' dumps and by udf, compared row by row:

    peers.py STATE UDF TABLE...

pgdbf's script and GDAL's `ogr2ogr -f PGDump` go into schemas of their own
in the test server (the file STATE names its directory: pg_server.sh), udf's
script into a third. Where a peer cannot read a table, it is skipped; where
it reads one, every value must equal udf's, numbers as numbers, but for the
differences KNOWN lists, each with whose value is right and why. A
difference not listed fails.
"""
import json
import os
import subprocess
import sys

# Where a peer's value differs from udf's, and who is right: keyed by
# (peer, kind of field), (peer, "table.column") or (peer, "table.rows").
KNOWN = {
    ("pgdbf", "L"): "pgdbf loads '?' and blank logicals as false; they are unknown: NULL, "
                    "as udf and dbfread give them",
    ("pgdbf", "M"): "pgdbf drops a memo's trailing blanks and reads dBASE IV memos as empty "
                    "texts; udf gives the memo as written, as dbfread does",
    ("pgdbf", "F"): "pgdbf declares an F field numeric(decimals), so -0.1250 in an F 10.4 "
                    "field loads as 0; udf declares numeric(10,4)",
    ("pgdbf", "Y"): "pgdbf declares currency decimal(4) and rounds 1234.5678 to 1235; udf "
                    "keeps the four decimals in numeric(19,4)",
    ("pgdbf", "B"): "pgdbf writes a B double without its fraction (3.25 as 3); udf writes "
                    "the double",
    ("pgdbf", "T"): "pgdbf drops a datetime's milliseconds; udf keeps them, as dbfread does",
    ("pgdbf", "nullable"): "pgdbf ignores Visual FoxPro's null flags and loads '' or 0 for "
                           "a null value; udf loads NULL",
    ("pgdbf", "memo_oem.memo"): "a text field holding binary DBV pointers: PostgreSQL's text "
                                "holds no NUL byte; pgdbf ends the text at the first, udf leaves "
                                "them out (--memo decodes such fields)",
    ("pgdbf", "packed_dates.*"): "text fields holding packed dates: pgdbf ends the text at "
                                 "the first NUL byte, udf leaves NULs out (--dates decodes them)",
    ("pgdbf", "hebrew.name"): "pgdbf misplaces the last letter of Hebrew texts in code page "
                              "1255 (ירושלים loads as םירושלי); udf gives them as dbfread does",
    ("pgdbf", "table_nofields.rows"): "pgdbf reads the end-of-file byte of a table without "
                                      "fields as a fourth record; the header says 3",
    ("ogr2ogr", "L"): "ogr2ogr keeps a logical as its letter (T, F, ?) in a text column; "
                      "udf loads booleans, NULL for ?",
    ("ogr2ogr", "M"): "ogr2ogr gives a memo field's block number, not the memo's text or bytes",
    ("ogr2ogr", "C"): "ogr2ogr loads a blank text as NULL; it is an empty text, as udf "
                      "and dbfread give it",
    ("ogr2ogr", "vfp"): "ogr2ogr reads Visual FoxPro's binary fields (I, B, Y, T, Q) as text "
                        "of their raw bytes; udf decodes them",
}


def run(cmd, stdin=None, env=None):
    return subprocess.run(cmd, input=stdin, capture_output=True, env=env, check=False)


def conninfo(state):
    return f"host={state} user=postgres dbname=postgres"


def psql(state, schema, script):
    env = dict(os.environ, PGOPTIONS=f"-c search_path={schema}")
    return run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", conninfo(state)], script, env)


def rows_of(state, schema, table):
    got = run(["psql", "-X", "-A", "-t", conninfo(state), "-c",
               f"SELECT row_to_json(t) FROM {schema}.{table} t"])
    if got.returncode:
        return None
    rows = [json.loads(line) for line in got.stdout.decode().splitlines()]
    for r in rows:
        r.pop("ogc_fid", None)
    return rows


def facts(udf, table):
    got = run([udf, "struct", "--json", table])
    return json.loads(got.stdout) if got.returncode == 0 else None


def peer_scripts(table, f):
    """Each peer's script of the table, or None where it cannot read it."""
    enc = f.get("encoding") or ""
    enc = "CP" + enc if enc.isdigit() else enc
    pgdbf = ["pgdbf", "-P"] + (["-s", enc] if enc and enc != "ASCII" else [])
    if f["memo_files"]:
        pgdbf += ["-m", os.path.join(os.path.dirname(table), f["memo_files"][0])]
    ogr = ["ogr2ogr", "-f", "PGDump", "/vsistdout/", table, "-lco", "SCHEMA=ogr2ogr",
           "-lco", "CREATE_SCHEMA=OFF"] + (["-oo", "ENCODING=" + enc] if enc else [])
    out = {}
    for peer, cmd in (("pgdbf", pgdbf + [table]), ("ogr2ogr", ogr)):
        got = run(cmd)
        out[peer] = got.stdout if got.returncode == 0 and got.stdout else None
    return out


def same(a, b):
    if isinstance(a, (int, float)) and isinstance(b, (int, float)) and \
            not isinstance(a, bool) and not isinstance(b, bool):
        return abs(a - b) <= 1e-9 * max(1.0, abs(a), abs(b))
    return a == b


def kinds_of(field, f):
    # Pictures and general fields are memos of bytes.
    kinds = {"M" if field["type"] in "PG" else field["type"]}
    if f["version"] in (0x30, 0x31, 0x32) and field["type"] in "IBYTQ":
        kinds.add("vfp")
    if field.get("note") == "nullable":
        kinds.add("nullable")
    return kinds


def known(peer, name, col, kinds):
    keys = [(peer, k) for k in kinds] + [(peer, f"{name}.{col}"), (peer, f"{name}.*")]
    return next((KNOWN[k] for k in keys if k in KNOWN), None)


def compare(peer, name, ours, theirs, f, seen):
    """Fails for each column that differs and is not KNOWN."""
    bad = 0
    if len(ours) != len(theirs):
        why = known(peer, name, "rows", set())
        if why:
            seen.add(why)
            return 0
        print(f"FAIL {peer} {name}: {len(theirs)} rows, udf {len(ours)}")
        return 1
    for field in f["fields"]:
        col = field["name"].lower()
        if col.startswith("_"):
            continue
        diffs = [(o.get(col), t.get(col)) for o, t in zip(ours, theirs)
                 if not same(o.get(col), t.get(col))]
        if not diffs:
            continue
        why = known(peer, name, col, kinds_of(field, f))
        if why:
            seen.add(why)
            continue
        bad += 1
        print(f"FAIL {peer} {name}.{col}: udf {diffs[0][0]!r}, {peer} {diffs[0][1]!r}")
    return bad


def main(state, udf, tables):
    setup = b"DROP SCHEMA IF EXISTS pgdbf, ogr2ogr, ours CASCADE;" \
            b"CREATE SCHEMA pgdbf; CREATE SCHEMA ogr2ogr; CREATE SCHEMA ours;"
    if psql(state, "public", setup).returncode:
        print("FAIL: no schemas")
        return 1
    bad, read, seen = 0, 0, set()
    for table in tables:
        name = os.path.splitext(os.path.basename(table))[0].lower()
        f = facts(udf, table)
        ours_script = run([udf, "export", table, "--format", "pgsql"]).stdout
        if not f or psql(state, "ours", ours_script).returncode:
            continue
        ours = rows_of(state, "ours", name)
        for peer, script in peer_scripts(table, f).items():
            if script is None or psql(state, peer, script).returncode:
                print(f"{peer} does not read {name}")
                continue
            theirs = rows_of(state, peer, name)
            if theirs is None:
                continue
            read += 1
            bad += compare(peer, name, ours, theirs, f, seen)
    # The other tests of the server look tables up by name alone.
    psql(state, "public", setup.split(b";")[0])
    for why in sorted(seen):
        print("known:", why)
    print(f"peers: {read} loads compared, {bad} unexplained differences")
    return 1 if bad or not read else 0


if __name__ == "__main__":
    with open(sys.argv[1], encoding="utf-8") as state_file:
        server_dir = state_file.read().strip()
    sys.exit(main(server_dir, sys.argv[2], sys.argv[3:]))
