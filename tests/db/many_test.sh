#!/bin/bash
# udf export of several tables in one run: a folder into SQLite with a
# damaged table among them, the refusals made before any table, a file
# per table for the text formats, and (given STATE) the same folder into
# the test PostgreSQL server under a schema.
#   many_test.sh UDF FIXTURES [STATE]
set -uo pipefail
udf=$1 fixtures=$2 state=${3:-}
# shellcheck source=tests/db/checks.sh
. "$(dirname "$0")/checks.sh"
run() {  # STATUS ARGS...: udf gives STATUS; its stderr in $tmp/err
  local status=$1
  shift
  "$udf" "$@" > "$tmp/out" 2> "$tmp/err"
  local got=$?
  [ "$got" -eq "$status" ] || fail "$*: status $got, expected $status: $(cat "$tmp/err")"
}
has() {  # WHAT TEXT: $tmp/err holds TEXT
  grep -qF -- "$2" "$tmp/err" || fail "$1: no [$2] in: $(cat "$tmp/err")"
}

# Three good tables (one with its memo file beside it, two whose names
# differ only in case) and one that is no table.
dir=$tmp/tables
mkdir "$dir"
cp "$fixtures/table_cp850.dbf" "$fixtures/memo_fp.dbf" "$fixtures/memo_fp.fpt" "$dir/"
cp "$fixtures/people.dbf" "$dir/PEOPLE.dbf"
cp "$fixtures/people.dbf" "$dir/people.dbf"
cp "$fixtures/host_notatable.dbf" "$dir/broken.dbf"

db=$tmp/all.db
run 1 export "$dir" -o "$db"
expect "tables" "memo_fp people people_2 table_cp850" \
  "$(sqlite3 "$db" "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name" | xargs)"
expect "rows" "$(sqlite3 "$db" 'SELECT count(*) FROM people')" \
  "$(sqlite3 "$db" 'SELECT count(*) FROM people_2')"
"$udf" export "$fixtures/memo_fp.dbf" --format sqlite -o "$tmp/memo.db" 2> /dev/null
expect "memo table as alone" "$(sqlite3 "$tmp/memo.db" 'SELECT * FROM memo_fp')" \
  "$(sqlite3 "$db" 'SELECT * FROM memo_fp')"
has "the damaged one named" "udf: $dir/broken.dbf: "
has "the case repeat" "people.dbf: named people_2"
has "summary" "udf: 4 tables loaded, 1 refused: broken.dbf: "
[ "$(tail -n 1 "$tmp/err" | cut -c1-5)" = "udf: " ] && tail -n 1 "$tmp/err" | grep -q "tables loaded" ||
  fail "summary not last: $(cat "$tmp/err")"

# --tables-from and a prefix; all loaded is status 0.
printf '%s\n' "$dir/table_cp850.dbf" "$dir/people.dbf" > "$tmp/list"
run 0 export --tables-from "$tmp/list" -o "$tmp/two.db" --table-prefix old_
expect "prefixed" "old_people old_table_cp850" \
  "$(sqlite3 "$tmp/two.db" "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name" | xargs)"
has "all loaded" "udf: 2 tables loaded, 0 refused"

# A file per table for the text formats, in the -o folder.
mkdir "$tmp/csv"
run 0 export "$dir/table_cp850.dbf" "$dir/people.dbf" --format jsonl -o "$tmp/csv"
expect "files" "people.jsonl table_cp850.jsonl" \
  "$(find "$tmp/csv" -mindepth 1 -printf '%P\n' | sort | xargs)"
"$udf" export "$dir/people.dbf" --format jsonl > "$tmp/one.jsonl" 2> /dev/null
cmp -s "$tmp/one.jsonl" "$tmp/csv/people.jsonl" || fail "a table's file differs from its own export"

# Refusals before any table: nothing written.
run 2 export "$dir/table_cp850.dbf" "$dir/people.dbf"
has "csv without a folder" "-o DIR"
run 2 export "$dir/table_cp850.dbf" "$dir/people.dbf" -o "$tmp/three.db" --table t
has "--table with several" "--table-prefix"
[ -e "$tmp/three.db" ] && fail "a refused run left $tmp/three.db"
run 2 export "$dir/table_cp850.dbf" "$dir/people.dbf" --format pgsql -o "$tmp/s.sql"
has "a script file" "standard output"
# --fields names a field one table lacks: that table is refused by name.
run 1 export "$dir/table_cp850.dbf" "$dir/people.dbf" -o "$tmp/f.db" --fields NAME,CITY
has "the table lacking the field" "udf: $dir/people.dbf: "
has "summary of fields" "1 table loaded, 1 refused: people.dbf: "

# The same folder into PostgreSQL under a schema.
if [ -n "$state" ]; then
  conninfo="host=$(cat "$state") user=postgres dbname=postgres"
  q() { psql -X -q -At -v ON_ERROR_STOP=1 "$conninfo" "$@"; }
  q -c 'DROP SCHEMA IF EXISTS many CASCADE' 2> /dev/null
  run 1 export "$dir" -o "postgresql:///postgres?host=$(cat "$state")&user=postgres" \
    --schema many --create-schema
  expect "pg tables" "memo_fp people people_2 table_cp850" \
    "$(q -c "SELECT table_name FROM information_schema.tables WHERE table_schema = 'many'
             ORDER BY table_name" | xargs)"
  has "pg summary" "udf: 4 tables loaded, 1 refused: broken.dbf: "
  # Gone again, so that other tests' look-ups by table name see their own.
  q -c 'DROP SCHEMA many CASCADE' > /dev/null || fail "drop the schema"
fi
[ "$failures" -eq 0 ] || exit 1
echo "many tables: all checks passed"
