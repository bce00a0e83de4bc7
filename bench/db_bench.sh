#!/usr/bin/env bash
# udf export into PostgreSQL, SQLite and MariaDB against the tools people use for it,
# whole processes, medians of RUNS runs, each ratio printed beside its
# target. The table: a dBASE III table of RECORDS records (default
# 1,000,000), ten fields of mixed types (text, numbers with and without
# decimals, dates, logicals) and a memo in a .dbt beside it. Then udf's
# peak memory (GNU time) on the same records five times over, and a folder
# of TABLES tables of FOLDER_RECORDS records against pgloader (run once:
# it takes minutes). The servers are the tests' own, started here
# (tests/db/pg_server.sh; tests/db/mariadb_server.sh where MariaDB is
# installed) and stopped at the end.
#   bench/db_bench.sh [UDF]   (default build/release/bin/udf)
# `./build.sh db-bench` installs the peers, builds and runs this.
set -euo pipefail
cd "$(dirname "$0")/.."
udf=$(realpath "${1:-build/release/bin/udf}")
records=${RECORDS:-1000000}
runs=${RUNS:-5}
tables=${TABLES:-20}
folder_records=${FOLDER_RECORDS:-100000}
dir=$(mktemp -d "${TMPDIR:-/tmp}/udf-db-bench.XXXXXX")
chmod 755 "$dir"
state=$dir/pg.state
my_state=$dir/mariadb.state
trap 'bash tests/db/pg_server.sh stop "$state"; bash tests/db/mariadb_server.sh stop "$my_state"
      rm -rf "$dir"' EXIT
bash tests/db/pg_server.sh start "$state"
conninfo="host=$(cat "$state") user=postgres dbname=postgres"
url="postgresql:///postgres?host=$(cat "$state")&user=postgres"
# The peers' DROP TABLE IF EXISTS of no table is no news.
export PGOPTIONS="-c client_min_messages=warning"

# make_table PATH RECORDS: the table and its .dbt.
make_table() {
python3 - "$1" "$2" <<'PY'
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
}
make_table "$dir/t.dbf" "$records"

# mid N...: the median.
mid() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
# median PREP CMD: "WALL CPU", the medians in ms of RUNS runs of the command
# line CMD (bash -c), each after PREP. CPU is the user and system time of
# its processes (a server's is not in it): on a machine shared with other
# work it moves far less than the wall-clock time.
median() {
  local prep=$1 cmd=$2 walls=() cpus=() i w u s
  for ((i = 0; i < runs; i++)); do
    bash -c "$prep"
    /usr/bin/time -f "%e %U %S" -o "$dir/time" bash -c "$cmd"
    read -r w u s < "$dir/time"
    walls+=("$(awk -v w="$w" 'BEGIN { printf "%d", w * 1000 }')")
    cpus+=("$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%d", (u + s) * 1000 }')")
  done
  echo "$(mid "${walls[@]}") $(mid "${cpus[@]}")"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# verdict A B at most|at least TARGET: A / B beside the target, each "WALL CPU".
verdict() {
  awk -v a="$1" -v b="$2" -v how="$3 $4" -v t="$5" 'BEGIN {
    split(a, x, " "); split(b, y, " "); r = x[1] / y[1]
    met = how == "at most" ? r <= t : r >= t
    cpu = y[2] > 0 ? sprintf("%.2f", x[2] / y[2]) : "-"
    printf "%.2f (target %s %s: %s; CPU %s)\n", r, how, t, met ? "met" : "NOT met", cpu }'
}
# show "WALL CPU": as the lines print it.
show() { echo "${1% *} ms (CPU ${1#* })"; }
have() { command -v "$1" > /dev/null; }

t=$dir/t.dbf
psql=(psql -X -q -v ON_ERROR_STOP=1 "$conninfo")
drop="psql -X -q '$conninfo' -c 'DROP TABLE IF EXISTS t' 2>/dev/null"
echo "db_bench: $records records, medians of $runs runs: wall-clock ms (CPU ms of the client processes)"
script=$(median : "'$udf' export '$t' --format pgsql > '$dir/t.sql'")
csv=$(median : "'$udf' export '$t' > '$dir/t.csv'")
echo "udf --format pgsql > file: $(show "$script"); udf --format csv > file: $(show "$csv")"
echo "  pgsql / csv: $(verdict "$script" "$csv" at most 1.15)"
direct=$(median "$drop" "'$udf' export '$t' --format pgsql -o '$url' > /dev/null")
floor=$(median "$drop" "${psql[*]@Q} -f '$dir/t.sql' > /dev/null")
echo "udf -o postgresql://: $(show "$direct"); its script through psql (the floor): $(show "$floor")"
echo "  direct / floor: $(ratio "${direct% *}" "${floor% *}")"
if have pgdbf; then
  pg=$(median : "pgdbf -m '$dir/t.dbt' '$t' > '$dir/pgdbf.sql'")
  pgload=$(median "$drop" "pgdbf -m '$dir/t.dbt' '$t' | ${psql[*]@Q} > /dev/null")
  echo "pgdbf > file: $(show "$pg"); pgdbf | psql: $(show "$pgload")"
  echo "  udf --format pgsql / pgdbf: $(verdict "$script" "$pg" at most 0.5)"
  echo "  udf -o postgresql:// / pgdbf | psql: $(verdict "$direct" "$pgload" at most 0.6)"
fi
sq=$(median "rm -f '$dir/t.db'" "'$udf' export '$t' --format sqlite -o '$dir/t.db'")
columns=$(sqlite3 "$dir/t.db" "SELECT group_concat(sql) FROM sqlite_master WHERE name = 't'")
import=$(median "rm -f '$dir/i.db'" "sqlite3 '$dir/i.db' \"$columns;\" '.mode csv' '.import --skip 1 $dir/t.csv t'")
echo "udf --format sqlite (a new file): $(show "$sq"); sqlite3 .import of its CSV: $(show "$import")"
echo "  sqlite / .import: $(verdict "$sq" "$import" at most 0.8)"
if have ogr2ogr; then
  ogr=$(median "rm -f '$dir/o.db'" "ogr2ogr -f SQLite '$dir/o.db' '$t' 2>/dev/null")
  dump=$(median "rm -f '$dir/o.sql'" "ogr2ogr -f PGDump '$dir/o.sql' '$t' 2>/dev/null")
  echo "ogr2ogr -f SQLite: $(show "$ogr"); ogr2ogr -f PGDump: $(show "$dump")"
  echo "  udf --format sqlite / ogr2ogr -f SQLite: $(verdict "$sq" "$ogr" at most 0.25)"
  echo "  udf --format pgsql / ogr2ogr -f PGDump: $(ratio "${script% *}" "${dump% *}")"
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
  echo "udf --format mysql | mariadb: $(show "$my_script"); udf -o mysql://: $(show "$my_direct")"
  echo "LOAD DATA LOCAL INFILE of its CSV: $(show "$infile")"
  echo "  script / LOAD DATA: $(ratio "${my_script% *}" "${infile% *}");" \
    "direct / LOAD DATA: $(ratio "${my_direct% *}" "${infile% *}")"
  bash tests/db/mariadb_server.sh stop "$my_state"
fi
rm -f "$dir"/*.sql "$dir"/*.db "$dir/t.csv" "$dir/t.mysql"

# Peak memory: the same records five times over, one run each.
big=$dir/big.dbf
python3 - "$t" "$big" <<'PY'
import struct, sys
src = open(sys.argv[1], "rb").read()
hs, rs = struct.unpack("<HH", src[8:12])
n = struct.unpack("<I", src[4:8])[0]
head = bytearray(src[:hs]); head[4:8] = struct.pack("<I", 5 * n)
with open(sys.argv[2], "wb") as out:
    out.write(head)
    for _ in range(5):
        out.write(src[hs:hs + n * rs])
    out.write(b"\x1a")
PY
cp "$dir/t.dbt" "$dir/big.dbt"
peak() { /usr/bin/time -f %M -o "$dir/rss" "$@" > /dev/null && echo $(($(cat "$dir/rss") / 1024)); }
echo "udf's peak RSS, $((5 * records)) records (MiB; target at most 64 each):"
echo "  --format csv > file: $(peak "$udf" export "$big" -o "$dir/big.csv")"
echo "  --format pgsql > file: $(peak "$udf" export "$big" --format pgsql -o "$dir/big.sql")"
rm -f "$dir/big.csv" "$dir/big.sql"
echo "  --format sqlite (a new file): $(peak "$udf" export "$big" --format sqlite -o "$dir/big.db")"
rm -f "$dir/big.db"
echo "  -o postgresql://: $(peak "$udf" export "$big" --format pgsql -o "$url")"
"${psql[@]}" -c "DROP TABLE big"
rm -f "$big" "$dir/big.dbt"

# A folder of tables into PostgreSQL: udf one table after another, and pgloader.
mkdir "$dir/f"
make_table "$dir/f/t01.dbf" "$folder_records"
for i in $(seq -w 2 "$tables"); do
  cp "$dir/f/t01.dbf" "$dir/f/t$i.dbf"
  cp "$dir/f/t01.dbt" "$dir/f/t$i.dbt"
done
drop_all="for f in $dir/f/*.dbf; do n=\${f##*/}; psql -X -q '$conninfo' -c \"DROP TABLE IF EXISTS \${n%.dbf}\"; done 2>/dev/null"
one_by_one=$(median "$drop_all" "for f in $dir/f/*.dbf; do '$udf' export \$f --format pgsql -o '$url' > /dev/null || exit 1; done")
echo "$tables tables of $folder_records records, one udf after another: $(show "$one_by_one")"
echo "  -j 2 against one after another: not measured (udf export takes one table a run)"
if have pgloader; then
  pg_url="postgresql://postgres@unix:$(cat "$state"):5432/postgres"
  bash -c "$drop_all"
  loader=$(runs=1 median : "for f in $dir/f/*.dbf; do pgloader --type dbf \$f '$pg_url' > /dev/null 2>&1 || exit 1; done")
  echo "pgloader, the same tables one after another (one run): $(show "$loader")"
  echo "  pgloader / udf: $(verdict "$loader" "$one_by_one" at least 10)"
fi
