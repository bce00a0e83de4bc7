#!/usr/bin/env bash
# udf import from SQLite: a query's rows and a table's (its name quoted,
# never read as SQL), types inferred from the values, the database never
# written, and the refusals.
#   udf_import_sqlite_test.sh UDF_COMMAND...
set -u
udf=("$@")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
# shellcheck source=udf_expect.sh
. "$(dirname "$0")/udf_expect.sh"

db=$tmp/shop.db
long=$(printf 'x%.0s' $(seq 300))
sqlite3 "$db" "CREATE TABLE t (id INTEGER, price REAL, qty NUMERIC, born TEXT, name TEXT,
                               note TEXT, pic BLOB);
  INSERT INTO t VALUES (1, 12.5, 3, '2024-03-15', 'Zoë', NULL, x'00ff');
  INSERT INTO t VALUES (-20, 0.25, NULL, '1999-12-31', 'Müller', '$long', NULL);
  INSERT INTO t VALUES (NULL, NULL, 1234567, NULL, NULL, 'short', NULL);
  CREATE TABLE \"odd \"\"name\"\"\" (a TEXT);
  INSERT INTO \"odd \"\"name\"\"\" VALUES ('one');" || bad "sqlite3 made no database"
before=$(sha256sum <"$db")
query="SELECT id, price, qty, born, name, note FROM t ORDER BY rowid"

label="import --sqlite --query inferring types"
run import --sqlite "$db" --query "$query" -o "$tmp/q.dbf"
[ "$status" -eq 0 ] || bad "status $status: $(cat "$tmp/err")"
is "3 records written to $tmp/q.dbf" "$(cat "$tmp/out")"
is "ID N 3 0
PRICE N 5 2
QTY N 7 0
BORN D 8 0
NAME C 6 0
NOTE M 10 0" "$(fields "$tmp/q.dbf")"
is "ID,PRICE,QTY,BORN,NAME,NOTE
1,12.50,3,2024-03-15,Zoë,
-20,0.25,,1999-12-31,Müller,$long
,,1234567,,,short" "$("${udf[@]}" export "$tmp/q.dbf" | tr -d '\r')"

label="import --sqlite --query with --fields"
run import --sqlite "$db" --query "$query" -o "$tmp/f.dbf" --fields "name C(10),ID N(4),BORN packed"
[ "$status" -eq 0 ] || bad "status $status: $(cat "$tmp/err")"
is "NAME,ID
Zoë,1
Müller,-20
," "$("${udf[@]}" export "$tmp/f.dbf" --fields NAME,ID | tr -d '\r')"
is '"20240315"
"19991231"
"00000000"' "$("${udf[@]}" dates "$tmp/f.dbf" BORN | tr -d '\r')"

label="import --sqlite --table quotes the name"
run import --sqlite "$db" --table 'odd "name"' -o "$tmp/o.dbf"
is "A
one" "$("${udf[@]}" export "$tmp/o.dbf" | tr -d '\r')"

x=$tmp/r/x.dbf
refused 1 "$db: the query is no single SELECT" import --sqlite "$db" --query "DELETE FROM t" -o "$x"
refused 1 "$db: the query is no single SELECT" \
  import --sqlite "$db" --query "DELETE FROM t RETURNING id" -o "$x"
refused 1 "$db: the query is no single SELECT" \
  import --sqlite "$db" --query "ATTACH '$tmp/r/new.db' AS n" -o "$x"
refused 1 "$db: the query holds more than one statement" \
  import --sqlite "$db" --query "SELECT 1; DROP TABLE t" -o "$x"
refused 1 "$db: the query holds no statement" import --sqlite "$db" --query " ; " -o "$x"
refused 1 "$db: no such column: nope" import --sqlite "$db" --query "SELECT nope FROM t" -o "$x"
refused 1 "$db: no such table: t; DROP TABLE t" import --sqlite "$db" --table "t; DROP TABLE t" -o "$x"
refused 1 "$tmp/none.db: no such file" import --sqlite "$tmp/none.db" --table t -o "$x"
refused 1 "$tmp/q.dbf: file is not a database" import --sqlite "$tmp/q.dbf" --table t -o "$x"
refused 1 "$db: row 1, column pic: a BLOB" import --sqlite "$db" --query "SELECT id, pic FROM t" -o "$x"
refused 1 "$db: row 2, field NAME: the value does not fit the field's width; nothing written" \
  import --sqlite "$db" --query "$query" -o "$x" --fields "NAME C(3)"
refused 1 "$db: --fields WHO: no column of that name" \
  import --sqlite "$db" --query "$query" -o "$x" --fields "WHO C(3)"
refused 2 "--sqlite needs one of --query and --table" import --sqlite "$db" -o "$x"
refused 2 "--sqlite needs one of --query and --table" \
  import --sqlite "$db" --table t --query "$query" -o "$x"
refused 2 "--sqlite is the source: name no SOURCE file nor --format" \
  import "$tmp/q.dbf" --sqlite "$db" --table t -o "$x"
refused 2 "--query and --table name what to read of a --sqlite database" \
  import --query "$query" -o "$x"
refused 1 "$db: is an input of this command; nothing written" \
  import --sqlite "$db" --query "$query" -o "$db" --force

is "$before" "$(sha256sum <"$db")"
is "3" "$(sqlite3 "$db" "SELECT count(*) FROM t")"

[ $fail -eq 0 ] && echo "udf import --sqlite: all checks passed"
exit $fail
