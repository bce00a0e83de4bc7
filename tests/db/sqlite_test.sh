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
refused "standard output" 2 export "$tmp/input.dbf" --format sqlite
refused "no fields" 1 export "$fixtures/table_nofields.dbf" --format sqlite -o "$tmp/new.db"
refused "--no-create into a new file" 1 export "$tmp/input.dbf" --format sqlite --no-create \
  -o "$tmp/new.db"
echo "no database, but a text long enough to look like one's header" > "$tmp/notes.txt"
before=$(sha256sum < "$tmp/notes.txt")
refused "no database" 1 export "$tmp/input.dbf" --format sqlite -o "$tmp/notes.txt"
expect "text after a refusal" "$before" "$(sha256sum < "$tmp/notes.txt")"
left=("$tmp"/*)
expect "files left" "err input.dbf notes.txt out.db" "${left[*]##*/}"

[ "$failures" -eq 0 ] && echo "sqlite: all passed"
exit $((failures > 0))
