#!/bin/bash
# udf export --format mysql, through the mariadb client and straight into
# the test server (mariadb_server.sh): names, types, each way of meeting a
# table there, and loads that fail leaving the database as it was.
#   mysql_test.sh STATE UDF FIXTURES
set -uo pipefail
state=$1 udf=$2 fixtures=$3
here=$(dirname "$0")
socket="$(cat "$state")/mysqld.sock"
url="mysql://root@/udf?socket=$socket"
# shellcheck source=tests/db/checks.sh
. "$here/checks.sh"
q() { mariadb --no-defaults -S "$socket" -u root -N -B udf "$@"; }
columns() {  # TABLE: "name type|..."
  q -e "SELECT GROUP_CONCAT(CONCAT(COLUMN_NAME, ' ', COLUMN_TYPE) ORDER BY ORDINAL_POSITION
        SEPARATOR '|') FROM information_schema.COLUMNS
        WHERE TABLE_SCHEMA = 'udf' AND TABLE_NAME = '$1'"
}
# No table of a load's passing names is ever left behind.
no_passing_tables() {
  expect "tables under passing names ($1)" "" "$(q -e "SHOW TABLES LIKE '#%'")"
}
q -e 'DROP TABLE IF EXISTS table_cp850, names, Kept, wide, wide_double, wide_declared, memo, tiny'

# The script: the table named after the file, columns lower case, types as mapped.
"$udf" export "$fixtures/table_cp850.dbf" --format mysql | q || fail "cp850 load"
expect "cp850 columns" \
  "name varchar(16)|city varchar(12)|amount decimal(7,2)|seen date|ok tinyint(1)" \
  "$(columns table_cp850)"
expect "cp850 text" "Müller|Ærøskøbing" "$(q -e "SELECT CONCAT(name, '|', city) FROM table_cp850 LIMIT 1")"
expect "cp850 charset" "utf8mb4" \
  "$(q -e "SELECT CCSA.CHARACTER_SET_NAME FROM information_schema.TABLES T JOIN
           information_schema.COLLATION_CHARACTER_SET_APPLICABILITY CCSA
           ON CCSA.COLLATION_NAME = T.TABLE_COLLATION WHERE T.TABLE_NAME = 'table_cp850'")"

# Keywords and quotes are names like any other in backticks; repeats made
# unique with a note; --keep-case.
python3 "$here/make_table.py" "$tmp/names.dbf" 'ORDER:C:4:0,Name:C:4:0,NAME:C:4:0,A`B:N:3:0' \
  'a|b|c|1'
"$udf" export "$tmp/names.dbf" --format mysql 2> "$tmp/names.err" | q || fail "names load"
expect "names" "order varchar(4)|name varchar(4)|name_2 varchar(4)|a\`b decimal(3,0)" "$(columns names)"
grep -q 'NAME -> NAME_2' "$tmp/names.err" || fail "no note of the repeat: $(cat "$tmp/names.err")"
"$udf" export "$tmp/names.dbf" -o "$url" --format mysql --keep-case --table Kept > /dev/null ||
  fail "keep-case load"
expect "kept case" "ORDER|Name|NAME_2|A\`B" \
  "$(q -e "SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY ORDINAL_POSITION SEPARATOR '|')
           FROM information_schema.COLUMNS WHERE TABLE_NAME = 'Kept'")"

# N and F: DECIMAL as declared, widened to what the stored texts hold;
# nothing rounded or refused.
python3 "$here/make_table.py" "$tmp/wide.dbf" 'WHOLE:N:3:0,PART:N:9:3,BIG:N:24:15' \
  '1.5|0.1111049|1331370000.0000000000000' '12|1.5|1.5e10' '|-9|'
for how in script direct; do
  q -e 'DROP TABLE IF EXISTS wide'
  if [ $how = script ]; then
    "$udf" export "$tmp/wide.dbf" --format mysql | q || fail "wide load ($how)"
  else
    "$udf" export "$tmp/wide.dbf" --format mysql -o "$url" > /dev/null || fail "wide load ($how)"
  fi
  expect "widened types ($how)" "whole decimal(4,1)|part decimal(12,7)|big decimal(26,15)" \
    "$(columns wide)"
  expect "widened values ($how)" \
    "1.5 0.1111049 1331370000.000000000000000|12.0 1.5000000 15000000000.000000000000000|NULL -9.0000000 NULL" \
    "$(q -e "SELECT CONCAT_WS('|', GROUP_CONCAT(CONCAT_WS(' ', IFNULL(whole, 'NULL'), part,
             IFNULL(big, 'NULL')) SEPARATOR '|')) FROM wide")"
done

# --numeric double and declared as for PostgreSQL: the header's types, a
# value too wide for them NULL with a warning.
"$udf" export "$tmp/wide.dbf" --format mysql --numeric double --table wide_double | q ||
  fail "--numeric double load"
expect "--numeric double" "whole double|part double|big double" "$(columns wide_double)"
"$udf" export "$tmp/wide.dbf" --format mysql --numeric declared --table wide_declared \
  2> "$tmp/err" | q || fail "--numeric declared load"
expect "--numeric declared" "whole int(11)|part decimal(9,3)|big decimal(24,15)" \
  "$(columns wide_declared)"
expect "--numeric declared values" "NULL 0.111 NULL|12 1.500 NULL|NULL -9.000 NULL" \
  "$(q -e "SELECT GROUP_CONCAT(CONCAT_WS(' ', IFNULL(whole, 'NULL'), part, IFNULL(big, 'NULL'))
           SEPARATOR '|') FROM wide_declared")"
grep -q "1 value of whole" "$tmp/err" || fail "no warning of the value too wide: $(cat "$tmp/err")"

# --no-create adds rows to the table there; --drop replaces it; a new
# table's name taken is refused, before any row is sent.
for how in script direct; do
  run() {
    if [ $how = script ]; then
      "$udf" export "$fixtures/table_cp850.dbf" --format mysql "$@" | q 2> "$tmp/err"
    else
      "$udf" export "$fixtures/table_cp850.dbf" --format mysql -o "$url" "$@" > /dev/null 2> "$tmp/err"
    fi
  }
  q -e 'DROP TABLE table_cp850; CREATE TABLE table_cp850 (name TEXT, city CHAR(12),
        amount DECIMAL(10,2), seen DATE, ok BOOL, extra INT DEFAULT 7)'
  run --no-create || fail "--no-create ($how): $(cat "$tmp/err")"
  run --no-create || fail "--no-create ($how): $(cat "$tmp/err")"
  expect "rows after --no-create ($how)" "6 42" \
    "$(q -e "SELECT CONCAT(COUNT(*), ' ', SUM(extra)) FROM table_cp850")"
  run --drop || fail "--drop ($how): $(cat "$tmp/err")"
  expect "rows after --drop ($how)" 3 "$(q -e "SELECT COUNT(*) FROM table_cp850")"
  expect "columns after --drop ($how)" \
    "name varchar(16)|city varchar(12)|amount decimal(7,2)|seen date|ok tinyint(1)" \
    "$(columns table_cp850)"
  run && fail "a second table_cp850 was made ($how)"
  expect "rows after a refused CREATE ($how)" 3 "$(q -e "SELECT COUNT(*) FROM table_cp850")"
  no_passing_tables "$how"
done
"$udf" export "$fixtures/table_cp850.dbf" --format mysql -o "$url" > /dev/null 2> "$tmp/err"
grep -q 'there is a table table_cp850 already' "$tmp/err" || fail "why not: $(cat "$tmp/err")"

# An existing table whose columns are not ours, or that holds less than the
# text: refused, nothing loaded.
q -e 'CREATE TABLE tiny (name VARCHAR(2), city TEXT, amount DECIMAL(9,2), seen DATE, ok INT)'
"$udf" export "$fixtures/table_cp850.dbf" --format mysql -o "$url" --no-create --table tiny \
  > /dev/null 2> "$tmp/err" && fail "loaded into a table of other types"
expect "why not: a column of another type" \
  "udf: MariaDB at $socket, database udf: column ok of tiny is int(11), ours BOOLEAN; nothing loaded" \
  "$(cat "$tmp/err")"
q -e 'ALTER TABLE tiny MODIFY ok BOOL'
for how in script direct; do
  if [ $how = script ]; then
    "$udf" export "$fixtures/table_cp850.dbf" --format mysql --no-create --table tiny | q 2> "$tmp/err"
  else
    "$udf" export "$fixtures/table_cp850.dbf" --format mysql -o "$url" --no-create --table tiny \
      > /dev/null 2> "$tmp/err"
  fi
  expect "status of text too long ($how)" 1 $?
  grep -q "Data too long for column 'name'" "$tmp/err" || fail "why not ($how): $(cat "$tmp/err")"
  expect "rows after text too long ($how)" 0 "$(q -e "SELECT COUNT(*) FROM tiny")"
done

# A value the server refuses half-way (a memo past its max_allowed_packet,
# in the second record): the table there stays as it was, and no table of
# the load is left.
PYTHONDONTWRITEBYTECODE=1 python3 - "$here" "$tmp/memo.dbf" <<'PY'
import struct, sys
sys.path.insert(0, sys.argv[1])
from make_table import header
texts = [b"first", b"x" * (5 << 20), b"third"]
dbt, blocks = bytearray(512), []
for t in texts:
    blocks.append(len(dbt) // 512)
    dbt += t + b"\x1a\x1a"
    dbt += bytes(-len(dbt) % 512)
struct.pack_into("<I", dbt, 0, len(dbt) // 512)
head = bytearray(header([("ID", "N", 3, 0), ("NOTE", "M", 10, 0)], len(texts)))
head[0] = 0x83
with open(sys.argv[2], "wb") as f:
    f.write(bytes(head) + b"".join(b" " + str(i + 1).rjust(3).encode() + str(b).rjust(10).encode()
                                   for i, b in enumerate(blocks)) + b"\x1a")
with open(sys.argv[2][:-4] + ".dbt", "wb") as f:
    f.write(dbt)
PY
q -e 'CREATE TABLE memo (id INT, note TEXT); INSERT INTO memo VALUES (9, NULL)'
for how in script direct; do
  for mode in --drop --no-create; do
    if [ $how = script ]; then
      "$udf" export "$tmp/memo.dbf" --format mysql $mode | q > /dev/null 2>&1
    else
      "$udf" export "$tmp/memo.dbf" --format mysql $mode -o "$url" > /dev/null 2> "$tmp/err"
    fi
    expect "status of a refused load ($how $mode)" 1 $?
    expect "the old table after a refused load ($how $mode)" "9" "$(q -e "SELECT GROUP_CONCAT(id) FROM memo")"
    no_passing_tables "$how $mode"
  done
done
grep -q "nothing loaded" "$tmp/err" || fail "why not: $(cat "$tmp/err")"
expect "no table after a refused new load" "" \
  "$("$udf" export "$tmp/memo.dbf" --format mysql -o "$url" --table memo_new > /dev/null 2>&1
     q -e "SHOW TABLES LIKE 'memo_new'")"

# Names past MariaDB's 64 characters are refused, never cut short.
long=$(printf 'x%.0s' $(seq 65))
"$udf" export "$fixtures/table_cp850.dbf" --format mysql --table "$long" > "$tmp/out" 2> "$tmp/err"
expect "status of a long name" 1 $?
grep -q "longer than MariaDB's 64 characters" "$tmp/err" || fail "why not: $(cat "$tmp/err")"
expect "script of a long name" "" "$(cat "$tmp/out")"

# The server found by MYSQL_UNIX_PORT; a password from MYSQL_PWD or the
# client's option file, never from the URL (refused there, not echoed).
MYSQL_UNIX_PORT=$socket "$udf" export "$fixtures/table_cp850.dbf" --format mysql --drop \
  -o mariadb://root@localhost/udf > /dev/null || fail "MYSQL_UNIX_PORT"
q -e "DROP USER IF EXISTS ann@localhost; CREATE USER ann@localhost IDENTIFIED BY 'Sekrit9';
      GRANT ALL ON udf.* TO ann@localhost"
ann="mysql://ann@localhost/udf?socket=$socket"
"$udf" export "$fixtures/table_cp850.dbf" --format mysql --drop -o "$ann" > /dev/null 2>&1 &&
  fail "loaded without a password"
MYSQL_PWD=Sekrit9 "$udf" export "$fixtures/table_cp850.dbf" --format mysql --drop -o "$ann" \
  > /dev/null || fail "MYSQL_PWD"
printf '[client]\npassword=Sekrit9\n' > "$tmp/.my.cnf"
HOME=$tmp "$udf" export "$fixtures/table_cp850.dbf" --format mysql --drop -o "$ann" > /dev/null ||
  fail "the option file in HOME"
for where in "mysql://ann:Sekrit9@localhost/udf?socket=$socket" \
  "mysql://ann@localhost/udf?socket=$socket&password=Sekrit9"; do
  "$udf" export "$fixtures/table_cp850.dbf" --format mysql -o "$where" > "$tmp/out" 2>&1
  expect "status with a password" 1 $?
  grep -q 'MYSQL_PWD' "$tmp/out" || fail "no pointer to the client's places: $(cat "$tmp/out")"
  grep -q Sekrit9 "$tmp/out" && fail "the password was written out"
done

# Options that are not MariaDB's.
"$udf" export "$fixtures/table_cp850.dbf" --format mysql --db "host=x" > /dev/null 2>&1
expect "--db with mysql" 2 $?
"$udf" export "$fixtures/table_cp850.dbf" --format csv -o "$url" > /dev/null 2>&1
expect "-o mysql:// with csv" 2 $?
# The URL names its format.
"$udf" export "$fixtures/table_cp850.dbf" -o "$url" --drop > /dev/null || fail "-o mysql:// alone"

[ "$failures" -eq 0 ] && echo "mysql: all passed"
exit $((failures > 0))
