#!/usr/bin/env bash
# udf export into PostgreSQL, SQLite and MariaDB against the tools people use for it,
# whole processes, medians of RUNS runs, printed as ratios. The table: a
# dBASE III table of RECORDS records (default 1,000,000), ten fields of
# mixed types (text, numbers with and without decimals, dates, logicals)
# and a memo in a .dbt beside it. The servers are the tests' own, started
# here (tests/db/pg_server.sh, tests/db/mariadb_server.sh where MariaDB is
# installed) and stopped at the end.
#   bench/db_bench.sh [UDF]   (default build/release/bin/udf)
set -euo pipefail
cd "$(dirname "$0")/.."
udf=$(realpath "${1:-build/release/bin/udf}")
records=${RECORDS:-1000000}
runs=${RUNS:-5}
dir=$(mktemp -d "${TMPDIR:-/tmp}/udf-db-bench.XXXXXX")
chmod 755 "$dir"
state=$dir/pg.state
my_state=$dir/mariadb.state
trap 'bash tests/db/pg_server.sh stop "$state"; bash tests/db/mariadb_server.sh stop "$my_state"
      rm -rf "$dir"' EXIT
bash tests/db/pg_server.sh start "$state"
conninfo="host=$(cat "$state") user=postgres dbname=postgres"
url="postgresql:///postgres?host=$(cat "$state")&user=postgres"

python3 - "$dir/t.dbf" "$records" <<'PY'
import random, struct, sys
path, n = sys.argv[1], int(sys.argv[2])
fields = [("NAME", "C", 20, 0), ("CITY", "C", 16, 0), ("QTY", "N", 6, 0), ("PRICE", "N", 10, 2),
          ("BORN", "D", 8, 0), ("SEEN", "D", 8, 0), ("OK", "L", 1, 0), ("CODE", "C", 8, 0),
          ("TOTAL", "N", 12, 2), ("NOTES", "M", 10, 0)]
size = 1 + sum(w for _, _, w, _ in fields)
head = struct.pack("<BBBBIHH20x", 0x83, 124, 1, 1, n, 33 + 32 * len(fields), size)
for name, t, w, d in fields:
    head += struct.pack("<11sc4xBB14x", name.encode(), t.encode(), w, d)
head += b"\r"
r = random.Random(1234)
letters = "abcdefghijklmnopqrstuvwxyz"
memos = [("note %d: " % i + "".join(r.choice(letters) for _ in range(40))).encode() for i in range(64)]
with open(path[:-4] + ".dbt", "wb") as dbt:
    dbt.write(struct.pack("<I", 1 + len(memos)).ljust(512, b"\0"))
    for m in memos:
        dbt.write((m + b"\x1a\x1a").ljust(512, b"\0"))
with open(path, "wb") as out:
    out.write(head)
    block = bytearray()
    for i in range(n):
        word = "".join(r.choice(letters) for _ in range(r.randrange(4, 18)))
        memo = b"%10d" % (1 + r.randrange(len(memos))) if i % 3 == 0 else b" " * 10
        block += b" " + word.encode().ljust(20) + word[:12].upper().encode().ljust(16)
        block += b"%6d" % r.randrange(-99999, 999999) + b"%10.2f" % (r.randrange(10**8) / 100)
        block += b"%04d%02d%02d" % (1900 + r.randrange(120), 1 + r.randrange(12), 1 + r.randrange(28))
        block += b"        " if i % 7 == 0 else b"2024%02d%02d" % (1 + r.randrange(12), 1 + r.randrange(28))
        block += bytes([r.choice(b"TF ")])
        block += ("%08X" % r.randrange(1 << 32)).encode() + b"%12.2f" % (r.randrange(10**10) / 100)
        block += memo
        if len(block) > 1 << 20:
            out.write(block)
            block.clear()
    out.write(block + b"\x1a")
PY

# median SECONDS of RUNS runs of a command line (bash -c), each after PREP.
median() {
  local prep=$1 cmd=$2 times=() i s e
  for ((i = 0; i < runs; i++)); do
    bash -c "$prep"
    s=$(date +%s%N)
    bash -c "$cmd"
    e=$(date +%s%N)
    times+=($(((e - s) / 1000000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
have() { command -v "$1" > /dev/null; }

t=$dir/t.dbf
psql=(psql -X -q -v ON_ERROR_STOP=1 "$conninfo")
drop="psql -X -q '$conninfo' -c 'DROP TABLE IF EXISTS t' 2>/dev/null"
echo "db_bench: $records records, medians of $runs runs (ms)"
script=$(median : "'$udf' export '$t' --format pgsql > '$dir/t.sql'")
csv=$(median : "'$udf' export '$t' > '$dir/t.csv'")
echo "udf --format pgsql > file: $script; udf --format csv > file: $csv; pgsql / csv: $(ratio "$script" "$csv") (target at most 1.1)"
direct=$(median "$drop" "'$udf' export '$t' --format pgsql -o '$url' > /dev/null")
floor=$(median "$drop" "${psql[*]@Q} -f '$dir/t.sql' > /dev/null")
echo "udf -o postgresql://: $direct; its script through psql (the floor): $floor"
if have pgdbf; then
  pg=$(median : "pgdbf -m '$dir/t.dbt' '$t' > '$dir/pgdbf.sql'")
  pgload=$(median "$drop" "pgdbf -m '$dir/t.dbt' '$t' | ${psql[*]@Q} > /dev/null")
  echo "pgdbf > file: $pg; udf / pgdbf: $(ratio "$script" "$pg") (target at most 0.5)"
  echo "pgdbf | psql: $pgload; udf -o postgresql:// / it: $(ratio "$direct" "$pgload") (target at most 0.8)"
fi
sq=$(median "rm -f '$dir/t.db'" "'$udf' export '$t' --format sqlite -o '$dir/t.db'")
columns=$(sqlite3 "$dir/t.db" "SELECT group_concat(sql) FROM sqlite_master WHERE name = 't'")
import=$(median "rm -f '$dir/i.db'" "sqlite3 '$dir/i.db' \"$columns;\" '.mode csv' '.import --skip 1 $dir/t.csv t'")
echo "udf --format sqlite: $sq; sqlite3 .import of its CSV: $import; ratio $(ratio "$sq" "$import") (target at most 1)"
if have ogr2ogr; then
  ogr=$(median "rm -f '$dir/o.db'" "ogr2ogr -f SQLite '$dir/o.db' '$t' 2>/dev/null")
  dump=$(median "rm -f '$dir/o.sql'" "ogr2ogr -f PGDump '$dir/o.sql' '$t' 2>/dev/null")
  echo "ogr2ogr -f SQLite: $ogr; udf / it: $(ratio "$sq" "$ogr") (target at most 0.2)"
  echo "ogr2ogr -f PGDump: $dump; udf --format pgsql / it: $(ratio "$script" "$dump")"
fi
if have mariadbd && have mariadb; then
  bash tests/db/mariadb_server.sh start "$my_state"
  socket="$(cat "$my_state")/mysqld.sock"
  my="mariadb --no-defaults -S '$socket' -u root udf"
  my_drop="$my -e 'DROP TABLE IF EXISTS t'"
  "$udf" export "$t" --format mysql > "$dir/t.mysql"
  my_script=$(median "$my_drop" "$my < '$dir/t.mysql'")
  my_direct=$(median "$my_drop" \
    "'$udf' export '$t' --format mysql -o 'mysql://root@/udf?socket=$socket' > /dev/null")
  # LOAD DATA of the CSV into an empty table of the same columns; not
  # strict, as it cannot read the CSV's empty cells and truth words as
  # NULL and BOOLEAN: those land as 0 with a warning. Its speed is the point.
  create=$(eval "$my" -N -B -e "'SHOW CREATE TABLE t'" | cut -f2-)
  printf '%s;\n' "DROP TABLE IF EXISTS t" "${create//\\n/ }" > "$dir/create.sql"
  load_data="LOAD DATA LOCAL INFILE '$dir/t.csv' INTO TABLE t CHARACTER SET utf8mb4
    FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '\\\"' LINES TERMINATED BY '\\r\\n' IGNORE 1 LINES"
  infile=$(median "$my < '$dir/create.sql'" "$my --local-infile=1 -e \"SET sql_mode = ''; $load_data\"")
  echo "udf --format mysql | mariadb: $my_script; LOAD DATA LOCAL INFILE of its CSV: $infile;" \
    "ratio $(ratio "$my_script" "$infile")"
  echo "udf -o mysql://: $my_direct; ratio to LOAD DATA $(ratio "$my_direct" "$infile")"
fi
