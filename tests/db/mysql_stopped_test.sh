#!/bin/bash
# The test server (mariadb_server.sh) stopped in the middle of udf's direct
# load: udf fails, and once the server is back, no table of the load is there.
#   mysql_stopped_test.sh STATE UDF
set -uo pipefail
state=$1 udf=$2
here=$(dirname "$0")
# shellcheck source=tests/db/checks.sh
. "$here/checks.sh"
socket="$(cat "$state")/mysqld.sock"
q() { mariadb --no-defaults -S "$socket" -u root -N -B udf "$@"; }
# Whatever happens, the server runs again for the tests after this one.
trap 'q -e "SELECT 1" > /dev/null 2>&1 || bash "$here/mariadb_server.sh" resume "$state"; rm -rf "$tmp"' EXIT
q -e 'DROP TABLE IF EXISTS big'

# 2,000,000 records: seconds of INSERTs, time enough to stop the server in them.
PYTHONDONTWRITEBYTECODE=1 python3 -c 'import sys; sys.path.insert(0, sys.argv[1])
from make_table import repeated; repeated(sys.argv[2], 2_000_000)' "$here" "$tmp/big.dbf"

"$udf" export "$tmp/big.dbf" --format mysql -o "mysql://root@/udf?socket=$socket" > "$tmp/out" \
  2> "$tmp/err" &
load=$!
# Stopped once the rows are flowing.
for _ in $(seq 200); do
  [ "$(q -e "SELECT COUNT(*) FROM information_schema.PROCESSLIST
             WHERE INFO LIKE 'INSERT INTO \`#udf_rows\`%'")" = 1 ] && break
  sleep 0.05
done
bash "$here/mariadb_server.sh" crash "$state"
wait "$load"
expect "udf's status when the server stops" 1 $?
grep -q "^udf: MariaDB at $socket, database udf: .*; nothing loaded$" "$tmp/err" ||
  fail "udf's message: $(cat "$tmp/err")"
grep -q "records loaded" "$tmp/out" && fail "udf reported a load: $(cat "$tmp/out")"
bash "$here/mariadb_server.sh" resume "$state" || fail "the server did not start again"
expect "tables after the stopped load" "" "$(q -e "SHOW TABLES LIKE 'big'; SHOW TABLES LIKE '#%'")"

[ "$failures" -eq 0 ] && echo "stopped load: all passed"
exit $((failures > 0))
