#!/usr/bin/env bash
# udf import of a CSV of six fields (C 20, C 40, N 10.2, N 8.0, D, L) with
# --fields, against Debian's python3-dbf writing the same records and
# ogr2ogr -f "ESRI Shapefile" from the same CSV (its .dbf): whole
# processes, the seconds per record of each; udf's peak memory.
#   import_bench.sh UDF [RECORDS]
# The peers are slow: they write a fiftieth (python3-dbf) and a fifth
# (ogr2ogr) of the records, and each is held to udf per record.
set -eu
udf=$1
n=${2:-1000000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

python3 - "$tmp" "$n" <<'PY'
import random, sys
tmp, n = sys.argv[1], int(sys.argv[2])
rnd = random.Random(1234)
def rows(count, path):
    with open(path, 'w', encoding='utf-8') as f:
        f.write('NAME,PLACE,PRICE,QTY,SEEN,OK\n')
        for i in range(count):
            name = ''.join(rnd.choice('abcdefghij') for _ in range(12))
            f.write('%s,Place %s,%d.%02d,%d,%04d-%02d-%02d,%s\n' % (
                name, name, rnd.randrange(1000000), rnd.randrange(100), rnd.randrange(10000000),
                rnd.randrange(1900, 2025), rnd.randrange(1, 13), rnd.randrange(1, 29),
                'true' if i % 2 else 'false'))
rows(n, tmp + '/all.csv')
rows(n // 50, tmp + '/fiftieth.csv')
rows(n // 5, tmp + '/fifth.csv')
PY

fields="NAME C(20),PLACE C(40),PRICE N(10,2),QTY N(8),SEEN D,OK L"
# seconds KIB: wall time and peak memory of a command.
timed() {
  /usr/bin/time -f '%e %M' -o "$tmp/time" "$@" >/dev/null 2>"$tmp/err" || {
    cat "$tmp/err" >&2
    return 1
  }
  cat "$tmp/time"
}
read -r udf_s udf_kib < <(timed "$udf" import "$tmp/all.csv" -o "$tmp/udf.dbf" --fields "$fields")
read -r dbf_s _ < <(timed /usr/bin/python3 - "$tmp/fiftieth.csv" "$tmp/py.dbf" <<'PY'
import csv, datetime, sys
import dbf
t = dbf.Table(sys.argv[2], 'NAME C(20); PLACE C(40); PRICE N(10,2); QTY N(8,0); SEEN D; OK L',
              codepage='cp1252')
t.open(dbf.READ_WRITE)
with open(sys.argv[1], encoding='utf-8') as f:
    for r in csv.DictReader(f):
        t.append((r['NAME'], r['PLACE'], float(r['PRICE']), int(r['QTY']),
                  datetime.date.fromisoformat(r['SEEN']), r['OK'] == 'true'))
t.close()
PY
)
read -r ogr_s _ < <(timed ogr2ogr -f "ESRI Shapefile" "$tmp/ogr.dbf" "$tmp/fifth.csv")

python3 - "$n" "$udf_s" "$udf_kib" "$dbf_s" "$ogr_s" <<'PY'
import sys
n, udf_s, udf_kib, dbf_s, ogr_s = int(sys.argv[1]), *map(float, sys.argv[2:])
per = udf_s / n
print('udf import, %d records: %.2f s, peak %.1f MiB (target: at most 32 MiB)' % (n, udf_s, udf_kib / 1024))
print('python3-dbf, %d records: %.2f s: udf is %.0fx faster per record (target: at least 200x)'
      % (n // 50, dbf_s, dbf_s / (n // 50) / per))
print('ogr2ogr -f "ESRI Shapefile", %d records: %.2f s: udf is %.0fx faster per record (target: at least 20x)'
      % (n // 5, ogr_s, ogr_s / (n // 5) / per))
PY
