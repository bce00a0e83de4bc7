#!/bin/bash
# udf export --format sqlite read back through Debian's sqlite3: the types
# stored, a table added to a database there, refusals that leave every file
# as it was.
#   sqlite_test.sh UDF FIXTURES
set -uo pipefail
udf=$1 fixtures=$2
# shellcheck source=tests/db/checks.sh
. "$(dirname "$0")/checks.sh"
refused() {  # WHAT STATUS ARGS...: udf gives STATUS
  local what=$1 status=$2
  shift 2
  "$udf" "$@" > /dev/null 2> "$tmp/err"
  local got=$?
  [ "$got" -eq "$status" ] || fail "$what: status $got, expected $status: $(cat "$tmp/err")"
}
db=$tmp/out.db

# A new file: typed values, blanks as NULL, the record number as the key.
"$udf" export "$fixtures/table_vfp.dbf" --format sqlite -o "$db" --recno --deleted all ||
  fail "vfp export"
expect "types stored" \
  "integer|text|real|real|text|integer|integer|real|real|text
integer|text|null|null|null|null|integer|real|real|null" \
  "$(sqlite3 "$db" "SELECT typeof(recno)||'|'||typeof(name)||'|'||typeof(qty)||'|'||typeof(rate)
    ||'|'||typeof(born)||'|'||typeof(ok)||'|'||typeof(cnt)||'|'||typeof(dbl)||'|'||typeof(price)
    ||'|'||typeof(stamp) FROM table_vfp WHERE recno <= 2 ORDER BY recno")"
expect "values" "1|Zoë|12.5|1999-12-31|1|-42|1234.5678|2024-03-15 10:20:30.250" \
  "$(sqlite3 "$db" "SELECT recno, name, qty, born, ok, cnt, price, stamp FROM table_vfp LIMIT 1")"
expect "key" "recno INTEGER PRIMARY KEY" \
  "$(sqlite3 "$db" .schema | grep -o 'recno INTEGER PRIMARY KEY')"

# An existing database: the table is added; one of the same name is kept
# (and the file untouched) unless --drop.
"$udf" export "$fixtures/table_cp850.dbf" --format sqlite -o "$db" || fail "add a table"
expect "tables" "table_cp850 table_vfp" \
  "$(sqlite3 "$db" "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name" | xargs)"
before=$(sha256sum < "$db")
refused "a table there already" 1 export "$fixtures/table_cp850.dbf" --format sqlite -o "$db"
grep -q -- '--drop' "$tmp/err" || fail "no word of --drop: $(cat "$tmp/err")"
expect "file after a refusal" "$before" "$(sha256sum < "$db")"
"$udf" export "$fixtures/table_cp850.dbf" --format sqlite -o "$db" --drop --table Cities \
  --keep-case --fields NAME,CITY || fail "--drop"
expect "--keep-case and --fields" "NAME|CITY" \
  "$(sqlite3 "$db" "SELECT group_concat(name, '|') FROM pragma_table_info('Cities')")"

# Refusals that leave no file behind or every file as it was.
cp "$fixtures/table_cp850.dbf" "$tmp/input.dbf"
before=$(sha256sum < "$tmp/input.dbf")
refused "-o the input" 1 export "$tmp/input.dbf" --format sqlite -o "$tmp/input.dbf"
expect "input after -o the input" "$before" "$(sha256sum < "$tmp/input.dbf")"
refused "-o a device" 1 export "$tmp/input.dbf" --format sqlite -o /dev/null
refused "-o a directory" 1 export "$tmp/input.dbf" --format sqlite -o "$tmp"
refused "standard output" 2 export "$tmp/input.dbf" --format sqlite
refused "no fields" 1 export "$fixtures/table_nofields.dbf" --format sqlite -o "$tmp/new.db"
refused "--no-create into a new file" 1 export "$tmp/input.dbf" --format sqlite --no-create \
  -o "$tmp/new.db"
echo "no database, but a text long enough to look like one's header" > "$tmp/notes.txt"
before=$(sha256sum < "$tmp/notes.txt")
refused "no database" 1 export "$tmp/input.dbf" --format sqlite -o "$tmp/notes.txt"
expect "text after a refusal" "$before" "$(sha256sum < "$tmp/notes.txt")"
# Hidden names too: a new database is written beside its target first.
left=$(cd "$tmp" && find . -mindepth 1 -maxdepth 1 -printf '%P\n' | sort | xargs)
expect "files left" "err input.dbf notes.txt out.db" "$left"

mkdir "$tmp/fmt"
# A database target names its format: --format may be left out, and one
# that contradicts it is a usage error that writes nothing.
for name in named.db named.sqlite named.sqlite3; do
  "$udf" export "$fixtures/table_cp850.dbf" -o "$tmp/fmt/$name" 2> "$tmp/err" ||
    fail "-o $name without --format: $(cat "$tmp/err")"
  expect "-o $name is SQLite" 3 "$(sqlite3 "$tmp/fmt/$name" "SELECT count(*) FROM table_cp850")"
done
refused "-o FILE.db with --format csv" 2 export "$fixtures/table_cp850.dbf" -o "$tmp/fmt/x.db" \
  --format csv
refused "-o postgresql:// with --format jsonl" 2 export "$fixtures/table_cp850.dbf" \
  -o postgresql:///nowhere --format jsonl
refused "--db with --format sqlite" 2 export "$fixtures/table_cp850.dbf" --db dbname=nowhere \
  --format sqlite -o "$tmp/fmt/y.db"
grep -q 'names a PostgreSQL database, and --format sqlite another format' "$tmp/err" ||
  fail "why not: $(cat "$tmp/err")"
expect "files after contradictions" "named.db named.sqlite named.sqlite3" "$(cd "$tmp/fmt" && echo *)"

# --if-exists, one mode after another on the same table.
while IFS=';' read -r mode status rows; do
  # shellcheck disable=SC2086 # the mode's words
  "$udf" export "$fixtures/table_cp850.dbf" -o "$tmp/fmt/modes.db" $mode 2> "$tmp/err"
  expect "--if-exists $mode: status" "$status" $?
  expect "--if-exists $mode: rows" "$rows" \
    "$(sqlite3 "$tmp/fmt/modes.db" "SELECT count(*) FROM table_cp850")"
done << 'END'
--if-exists append;0;3
--if-exists append;0;6
--if-exists fail;1;6
--if-exists truncate;0;3
--if-exists replace;0;3
END
refused "--schema in SQLite" 2 export "$fixtures/table_cp850.dbf" -o "$tmp/fmt/modes.db" \
  --schema app
rm "$tmp/fmt/modes.db"

# --key declares the primary key; --if-exists upsert updates the rows of a
# key there and adds the others.
"$udf" export "$fixtures/table_cp850.dbf" -o "$tmp/fmt/keyed.db" --key NAME || fail "--key"
expect "the key" "name" \
  "$(sqlite3 "$tmp/fmt/keyed.db" "SELECT name FROM pragma_table_info('table_cp850') WHERE pk = 1")"
sqlite3 "$tmp/fmt/keyed.db" "UPDATE table_cp850 SET city = 'x'; INSERT INTO table_cp850 (name) VALUES ('Zed')"
"$udf" export "$fixtures/table_cp850.dbf" -o "$tmp/fmt/keyed.db" --key NAME --if-exists upsert ||
  fail "upsert"
expect "rows after upsert" "4 0 1" "$(sqlite3 "$tmp/fmt/keyed.db" "SELECT count(*),
  sum(city = 'x'), sum(name = 'Zed') FROM table_cp850" | tr '|' ' ')"
rm "$tmp/fmt/keyed.db"

# A new database through a link: the link's target is made, the link stays.
mkdir "$tmp/d"
ln -s made.db "$tmp/d/link.db"
"$udf" export "$tmp/input.dbf" --format sqlite -o "$tmp/d/link.db" || fail "-o a dangling link"
[ -L "$tmp/d/link.db" ] || fail "the link was replaced"
expect "rows through the link" 3 "$(sqlite3 "$tmp/d/made.db" "SELECT count(*) FROM input")"
rm -r "$tmp/d"

# Another user may write only where a redirect of theirs could.
if [ "$(id -u)" -eq 0 ] && command -v setpriv > /dev/null; then
  u=$tmp/u
  mkdir -p "$u/bin" "$u/ro" "$u/d"
  cp "$udf" "$(dirname "$udf")"/libudfrt.so* "$u/bin/" 2> /dev/null
  cp "$tmp/input.dbf" "$u/t.dbf"
  chmod 755 "$tmp" "$u" "$u/bin" "$u/ro"
  chown 65534:65534 "$u/d"
  cp "$db" "$u/d/ro.db" && chown 65534:65534 "$u/d/ro.db" && chmod 444 "$u/d/ro.db"
  before=$(sha256sum < "$u/d/ro.db")
  for target in "$u/ro/new.db" "$u/d/ro.db"; do
    setpriv --reuid=65534 --regid=65534 --clear-groups "$u/bin/$(basename "$udf")" export \
      "$u/t.dbf" --format sqlite --drop -o "$target" > /dev/null 2> "$tmp/err"
    expect "another user's -o $target: status" 1 $?
    grep -q "$target" "$tmp/err" || fail "the message does not name $target: $(cat "$tmp/err")"
  done
  expect "read-only database after a refusal" "$before" "$(sha256sum < "$u/d/ro.db")"
  expect "left in the folders" "ro.db" \
    "$(find "$u/ro" "$u/d" -mindepth 1 -maxdepth 1 -printf '%P\n' | sort | xargs)"
else
  echo "skipped: another user's refusals (needs root and setpriv)"
fi

# A run ended by a signal leaves no file: neither the database nor the
# one it is written into while private.
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$(dirname "$0")" python3 -c \
  "import sys, make_table; make_table.repeated(sys.argv[1], 2_000_000)" "$tmp/big.dbf"
set -m  # so that a run in the background does not start with SIGINT ignored
for sig in INT TERM HUP; do
  mkdir "$tmp/d"
  "$udf" export "$tmp/big.dbf" --format sqlite -o "$tmp/d/big.db" 2> /dev/null &
  pid=$!
  for _ in $(seq 250); do
    compgen -G "$tmp/d/.big.db.udf-*" > /dev/null && break
    sleep 0.02
  done
  compgen -G "$tmp/d/.big.db.udf-*" > /dev/null || fail "SIG$sig: no file written beside big.db"
  kill -"$sig" "$pid"
  wait "$pid"
  status=$?
  [ "$status" -gt 128 ] || fail "SIG$sig: status $status, not ended by the signal"
  expect "files left after SIG$sig" "" "$(find "$tmp/d" -mindepth 1 -printf '%f ')"
  rm -r "$tmp/d"
done
set +m

[ "$failures" -eq 0 ] && echo "sqlite: all passed"
exit $((failures > 0))
