#!/bin/bash
# udf export --format pgsql through psql into the test server: names, the
# options, and loads that fail leaving the database as it was.
#   pgsql_test.sh STATE UDF FIXTURES
set -uo pipefail
state=$1 udf=$2 fixtures=$3
here=$(dirname "$0")
conninfo="host=$(cat "$state") user=postgres dbname=postgres"
# shellcheck source=tests/db/checks.sh
. "$here/checks.sh"
q() { psql -X -q -At -v ON_ERROR_STOP=1 "$conninfo" "$@"; }

# The table's name is the file's; the columns are lower case, types as mapped.
q -c 'DROP TABLE IF EXISTS table_cp850, names, "Kept", wide, typed, system, nul' 2> /dev/null
q -c 'DROP DATABASE IF EXISTS lat1' 2> /dev/null
"$udf" export "$fixtures/table_cp850.dbf" --format pgsql | q > /dev/null || fail "cp850 load"
expect "cp850 columns" "name varchar|city varchar|amount numeric|seen date|ok bool" \
  "$(q -c "SELECT string_agg(column_name || ' ' || udt_name, '|' ORDER BY ordinal_position)
           FROM information_schema.columns WHERE table_name = 'table_cp850'")"
expect "cp850 text" "Müller|Ærøskøbing" "$(q -c "SELECT name || '|' || city FROM table_cp850 LIMIT 1")"

# Keywords quoted, repeats made unique, both said on stderr; --keep-case.
python3 "$here/make_table.py" "$tmp/names.dbf" 'ORDER:C:4:0,Name:C:4:0,NAME:C:4:0,from:N:3:0' \
  'a|b|c|1'
"$udf" export "$tmp/names.dbf" --format pgsql --drop > "$tmp/names.sql" 2> "$tmp/names.err"
q < "$tmp/names.sql" > /dev/null || fail "names load"
expect "names" "order|name|name_2|from" \
  "$(q -c "SELECT string_agg(column_name, '|' ORDER BY ordinal_position)
           FROM information_schema.columns WHERE table_name = 'names'")"
expect "a row" "a b c 1" "$(q -c "SELECT concat_ws(' ', \"order\", name, name_2, \"from\") FROM names")"
grep -q 'ORDER is a keyword' "$tmp/names.err" || fail "no note of the keyword: $(cat "$tmp/names.err")"
grep -q 'NAME -> NAME_2' "$tmp/names.err" || fail "no note of the repeat: $(cat "$tmp/names.err")"
"$udf" export "$tmp/names.dbf" --format pgsql --keep-case --table Kept | q > /dev/null ||
  fail "keep-case load"
expect "kept case" "ORDER|Name|NAME_2|from" \
  "$(q -c "SELECT string_agg(column_name, '|' ORDER BY ordinal_position)
           FROM information_schema.columns WHERE table_name = 'Kept'")"

# --no-create loads into the table there; --drop replaces it.
"$udf" export "$fixtures/table_cp850.dbf" --format pgsql --no-create | q > /dev/null ||
  fail "no-create load"
expect "rows after --no-create" 6 "$(q -c "SELECT count(*) FROM table_cp850")"
"$udf" export "$fixtures/table_cp850.dbf" --format pgsql --drop -o "$tmp/cp850.sql" || fail "-o FILE"
q -f "$tmp/cp850.sql" > /dev/null || fail "--drop load"
expect "rows after --drop" 3 "$(q -c "SELECT count(*) FROM table_cp850")"

# Numbers as the table holds them, whatever the header declares: exact
# numeric by default (script and direct load alike); --numeric declared
# rounds to the declared decimals and makes a value too wide for its
# declared width NULL, with a warning; double precision on request. The
# direct load names no --format: -o postgresql://... says it.
url="postgresql:///postgres?host=$(cat "$state")&user=postgres"
python3 "$here/make_table.py" "$tmp/wide.dbf" 'V:N:9:3,W:N:24:15,Z:N:20:0,H:N:3:0' \
  '0.1111049|1331370000.0000000000000|12345678901234567890|1.5'
numbers() { q -c "SELECT concat_ws('|', v, w, z, h) FROM wide"; }
while IFS=';' read -r what options want warned; do
  : > "$tmp/err"
  # shellcheck disable=SC2086 # options are words
  "$udf" export "$tmp/wide.dbf" --format pgsql --drop $options 2> "$tmp/err" | q > /dev/null ||
    fail "$what: script load: $(cat "$tmp/err")"
  expect "$what: script" "$want" "$(numbers)"
  # shellcheck disable=SC2086
  "$udf" export "$tmp/wide.dbf" --drop $options -o "$url" > /dev/null \
    2>> "$tmp/err" || fail "$what: direct load: $(cat "$tmp/err")"
  expect "$what: direct" "$want" "$(numbers)"
  expect "$what: warnings" "$warned" "$(grep -c 'were no values' "$tmp/err")"
  [ "$warned" = 0 ] || grep -q '1 value of w were no values' "$tmp/err" ||
    fail "$what: no warning naming w: $(cat "$tmp/err")"
done << 'END'
exact;;0.1111049|1331370000.0000000000000|12345678901234567890|1.5;0
declared;--numeric declared;0.111|12345678901234567890;4
double;--numeric double;0.1111049|1331370000|1.2345678901234567e+19|1.5;0
END

# A load the server refuses half-way (a character the database's encoding
# lacks) leaves no table, and with --drop the old one as it was; text it
# holds arrives right whatever the client's encoding says.
q -c "CREATE DATABASE lat1 ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0"
lat1="host=$(cat "$state") user=postgres dbname=lat1"
ql() { PGCLIENTENCODING=UTF8 psql -X -q -At -v ON_ERROR_STOP=1 "$lat1" "$@"; }
: > "$tmp/err"
for how in script direct; do
  load() { # TABLE OPTIONS...: into lat1, the client's encoding said to be LATIN1
    if [ "$how" = script ]; then
      "$udf" export "$@" --format pgsql 2>> "$tmp/err" |
        PGCLIENTENCODING=LATIN1 psql -X -q -v ON_ERROR_STOP=1 "$lat1" > /dev/null 2>> "$tmp/err"
    else
      PGCLIENTENCODING=LATIN1 "$udf" export "$@" --format pgsql --db "$lat1" > /dev/null \
        2>> "$tmp/err"
    fi
  }
  ql -c 'DROP TABLE IF EXISTS table_cp850, table_cp1251'
  load "$fixtures/table_cp850.dbf" || fail "$how: cp850 into LATIN1: $(cat "$tmp/err")"
  expect "$how: text in LATIN1" "Müller|Ærøskøbing" \
    "$(ql -c "SELECT name || '|' || city FROM table_cp850 LIMIT 1")"
  load "$fixtures/table_cp1251.dbf" && fail "$how: Cyrillic was loaded into LATIN1"
  expect "$how: table after a refused load" "" "$(ql -c "SELECT to_regclass('table_cp1251')")"
  ql -c "CREATE TABLE table_cp1251 (name text); INSERT INTO table_cp1251 VALUES ('old')"
  load "$fixtures/table_cp1251.dbf" --drop && fail "$how: Cyrillic was loaded with --drop"
  expect "$how: old table after a refused --drop load" old \
    "$(ql -c "SELECT name FROM table_cp1251")"
done
grep -q 'no equivalent in encoding "LATIN1" (COPY table_cp1251, line 1, column name, record 1); nothing loaded' \
  "$tmp/err" || fail "the direct load's error names no column and record: $(cat "$tmp/err")"

# --no-create: the table's columns and types are checked before any row;
# a mismatch (integer for our numeric, a column missing) loads nothing.
python3 "$here/make_table.py" "$tmp/typed.dbf" 'ID:N:3:0,NAME:C:4:0' '1|a' '2|b'
while IFS=';' read -r what create why; do
  q -c "DROP TABLE IF EXISTS typed; CREATE TABLE typed ($create)"
  "$udf" export "$tmp/typed.dbf" --format pgsql --no-create --db "$conninfo" > /dev/null \
    2> "$tmp/err" && fail "$what: loaded"
  grep -q "$why" "$tmp/err" || fail "$what: why not: $(cat "$tmp/err")"
  expect "$what: rows" 0 "$(q -c "SELECT count(*) FROM typed")"
done << 'END'
other types;id date, name text;column id of typed is date, ours numeric; nothing loaded
integer for numeric;id integer, name varchar(9);column id of typed is integer, ours numeric
a column missing;id numeric;typed has no column name; nothing loaded
END
q -c "DROP TABLE typed; CREATE TABLE typed (extra int, name varchar(2), id numeric(5,1))"
"$udf" export "$tmp/typed.dbf" --format pgsql --no-create --db "$conninfo" > /dev/null ||
  fail "a table whose types take ours"
expect "rows into a table that takes them" "1.0 a,2.0 b" \
  "$(q -c "SELECT string_agg(id || ' ' || name, ',' ORDER BY id) FROM typed")"
"$udf" export "$tmp/typed.dbf" --format pgsql --no-create --table nowhere --db "$conninfo" \
  > /dev/null 2> "$tmp/err" && fail "loaded into no table"
grep -q 'no table nowhere is there' "$tmp/err" || fail "why not: $(cat "$tmp/err")"

# --if-exists, one mode after another on the same table, script and direct
# load alike, into a schema made on the way: each leaves the rows it says.
for how in script direct; do
  q -c 'DROP SCHEMA IF EXISTS app CASCADE'
  while IFS=';' read -r mode status rows; do
    if [ "$how" = script ]; then
      # shellcheck disable=SC2086 # the mode's words
      "$udf" export "$tmp/typed.dbf" --format pgsql --schema app --create-schema $mode \
        2> "$tmp/err" | q > /dev/null 2>> "$tmp/err"
    else
      # shellcheck disable=SC2086
      "$udf" export "$tmp/typed.dbf" --schema app --create-schema $mode --db "$conninfo" \
        > /dev/null 2> "$tmp/err"
    fi
    # shellcheck disable=SC2181 # either branch's status
    if [ $? -eq 0 ]; then got=ok; else got=refused; fi
    expect "$how $mode: status" "$status" "$got"
    expect "$how $mode: rows" "$rows" "$(q -c "SELECT count(*) FROM app.typed")"
  done << 'END'
--if-exists append;ok;2
--if-exists append;ok;4
--if-exists fail;refused;4
;refused;4
--if-exists truncate;ok;2
--if-exists replace;ok;2
--drop;ok;2
END
done
q -c "ALTER TABLE app.typed ALTER COLUMN id TYPE integer"
"$udf" export "$tmp/typed.dbf" --schema app --if-exists append --db "$conninfo" > /dev/null \
  2> "$tmp/err" && fail "appended into other types"
grep -q 'column id of app.typed is integer, ours numeric' "$tmp/err" ||
  fail "why not: $(cat "$tmp/err")"
for bad in "--drop --if-exists append" "--no-create --if-exists fail" "--create-schema"; do
  # shellcheck disable=SC2086
  "$udf" export "$tmp/typed.dbf" --format pgsql $bad > /dev/null 2>&1
  expect "usage: $bad" 2 $?
done

# --key declares a new table's primary key; --if-exists upsert updates the
# rows of a key there and adds the others, script and direct load alike.
for how in script direct; do
  keyed() { # OPTIONS...
    if [ "$how" = script ]; then
      "$udf" export "$tmp/typed.dbf" --format pgsql --table keyed --key ID "$@" | q > /dev/null
    else
      "$udf" export "$tmp/typed.dbf" --table keyed --key ID "$@" --db "$conninfo" > /dev/null
    fi
  }
  q -c "DROP TABLE IF EXISTS keyed"
  keyed || fail "$how: a keyed table"
  expect "$how: the key" "id" "$(q -c "SELECT string_agg(a.attname, ',') FROM pg_index i
    JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY(i.indkey)
    WHERE i.indrelid = 'keyed'::regclass AND i.indisprimary")"
  q -c "UPDATE keyed SET name = 'z'; INSERT INTO keyed VALUES (3, 'c')"
  keyed --if-exists upsert || fail "$how: upsert"
  expect "$how: rows after upsert" "1 a,2 b,3 c" \
    "$(q -c "SELECT string_agg(id || ' ' || name, ',' ORDER BY id) FROM keyed")"
done
"$udf" export "$tmp/typed.dbf" --format pgsql --if-exists upsert > /dev/null 2>&1
expect "upsert without --key" 2 $?
"$udf" export "$tmp/typed.dbf" --format pgsql --key NOPE > /dev/null 2> "$tmp/err"
expect "--key of no field" 1 $?

# PostgreSQL's system columns get _2 as repeats do, in one warning; a name
# PostgreSQL would shorten is refused before anything is written.
python3 "$here/make_table.py" "$tmp/system.dbf" 'XMIN:C:2:0,CTID:N:2:0,OID:C:1:0' 'a|1|b'
"$udf" export "$tmp/system.dbf" --format pgsql --drop 2> "$tmp/err" | q > /dev/null ||
  fail "system names: $(cat "$tmp/err")"
expect "system names renamed" "xmin_2|ctid_2|oid_2" \
  "$(q -c "SELECT string_agg(column_name, '|' ORDER BY ordinal_position)
           FROM information_schema.columns WHERE table_name = 'system'")"
expect "one warning" 1 "$(grep -c 'XMIN -> XMIN_2, CTID -> CTID_2, OID -> OID_2' "$tmp/err")"
long=$(printf 't%.0s' {1..64})
for target in "-o $tmp/long.sql" "-o $url"; do
  # shellcheck disable=SC2086 # the target's words
  "$udf" export "$fixtures/table_cp850.dbf" --format pgsql --table "$long" $target > /dev/null \
    2> "$tmp/err" && fail "a 64-byte name: $target"
  grep -q "is 64 bytes long, and PostgreSQL's hold 63 at most" "$tmp/err" ||
    fail "why not: $(cat "$tmp/err")"
done
[ -e "$tmp/long.sql" ] && fail "a script for a 64-byte name"
expect "tables of a long name" 0 "$(q -c "SELECT count(*) FROM pg_class WHERE relname LIKE 'ttttt%'")"
"$udf" export "$fixtures/table_cp850.dbf" --format pgsql --table "${long:1}" --db "$conninfo" \
  > /dev/null || fail "a 63-byte name"
expect "a 63-byte name" 3 "$(q -c "SELECT count(*) FROM ${long:1}")"

# A NUL inside text, which PostgreSQL's text cannot hold: left out, counted.
python3 "$here/make_table.py" "$tmp/nul.dbf" 'T:C:4:0' 'a#b'
python3 -c 'import sys; p = sys.argv[1]; b = open(p, "rb").read(); open(p, "wb").write(b.replace(b"#", b"\0"))' \
  "$tmp/nul.dbf"
for target in "" "-o $url"; do
  # shellcheck disable=SC2086 # the target's words
  "$udf" export "$tmp/nul.dbf" --format pgsql --drop $target 2> "$tmp/err" > "$tmp/nul.sql" ||
    fail "NUL ($target): $(cat "$tmp/err")"
  [ -z "$target" ] && q -f "$tmp/nul.sql" > /dev/null
  expect "NUL left out ($target)" ab "$(q -c "SELECT t FROM nul")"
  grep -q '1 value of t held NUL bytes' "$tmp/err" || fail "NUL not counted: $(cat "$tmp/err")"
done

# --strict: a value not written as the table holds it is an error, and the
# direct load leaves no table.
"$udf" export "$tmp/wide.dbf" --format pgsql --numeric declared --strict --table strict_t \
  --db "$conninfo" > /dev/null 2> "$tmp/err" && fail "--strict loaded a NULL for a value"
grep -q 'record 1, column w: a value not written as the table holds it (--strict)' "$tmp/err" ||
  fail "why not: $(cat "$tmp/err")"
expect "table after --strict" "" "$(q -c "SELECT to_regclass('strict_t')")"

# A password in the connection string is refused, and never written out.
for where in "--db=$conninfo password=Sekrit9" "-opostgresql://postgres:Sekrit9@localhost/postgres" \
  "-opostgresql:///postgres?password=Sekrit9"; do
  "$udf" export "$fixtures/table_cp850.dbf" --format pgsql "$where" > "$tmp/out" 2>&1
  expect "status with a password" 1 $?
  grep -q 'PGPASSWORD, ~/.pgpass' "$tmp/out" || fail "no pointer to libpq's places: $(cat "$tmp/out")"
  grep -q Sekrit9 "$tmp/out" && fail "the password was written out"
done

# The options that are no script's.
"$udf" export "$fixtures/table_cp850.dbf" --table x > /dev/null 2>&1
expect "--table with csv" 2 $?
"$udf" export "$fixtures/table_cp850.dbf" --format pgsql --drop --no-create > /dev/null 2>&1
expect "--drop with --no-create" 2 $?

[ "$failures" -eq 0 ] && echo "pgsql: all passed"
exit $((failures > 0))
