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
q -c 'DROP TABLE IF EXISTS table_cp850, names, "Kept", refused, refused_direct' 2> /dev/null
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

# A value the server refuses half-way (1.5 in an integer column): no table
# is left, and with --drop the old one stays as it was.
python3 "$here/make_table.py" "$tmp/refused.dbf" 'ID:N:3:0' '1' '2' '1.5' '4'
"$udf" export "$tmp/refused.dbf" --format pgsql | q > /dev/null 2>&1 && fail "1.5 was loaded"
expect "table after a refused load" "" "$(q -c "SELECT to_regclass('refused')")"
q -c "CREATE TABLE refused (id integer); INSERT INTO refused VALUES (9)"
"$udf" export "$tmp/refused.dbf" --format pgsql --drop | q > /dev/null 2>&1 && fail "1.5 was loaded"
expect "old table after a refused --drop load" 9 "$(q -c "SELECT string_agg(id::text, ',') FROM refused")"

# Straight into the server: the count said; a value the column cannot hold
# or a table there already leaves the database as it was.
url="postgresql:///postgres?host=$(cat "$state")&user=postgres"
expect "direct load" "3 records loaded into table_cp850" \
  "$("$udf" export "$fixtures/table_cp850.dbf" --format pgsql --drop -o "$url" | cut -d' ' -f1-5)"
expect "rows after a direct load" 3 "$(q -c "SELECT count(*) FROM table_cp850")"
"$udf" export "$tmp/refused.dbf" --format pgsql --table refused_direct -o "$url" > /dev/null \
  2> "$tmp/err" && fail "1.5 was loaded directly"
grep -q 'id: 1.5 is no integer; nothing loaded' "$tmp/err" || fail "why not: $(cat "$tmp/err")"
expect "table after a refused direct load" "" "$(q -c "SELECT to_regclass('refused_direct')")"
"$udf" export "$tmp/refused.dbf" --format pgsql --drop --db "$conninfo" > /dev/null 2>&1 &&
  fail "1.5 was loaded directly"
expect "old table after a refused direct load" 9 "$(q -c "SELECT string_agg(id::text, ',') FROM refused")"
"$udf" export "$fixtures/table_cp850.dbf" --format pgsql --db "$conninfo" > /dev/null 2>&1 &&
  fail "a second table_cp850 was made"
expect "rows after a refused CREATE" 3 "$(q -c "SELECT count(*) FROM table_cp850")"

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
