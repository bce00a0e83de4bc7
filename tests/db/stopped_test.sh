#!/bin/bash
# A server stopped in the middle of udf's direct load: udf fails, and once
# the server is back, no table of the load is there.
#   stopped_test.sh UDF
set -uo pipefail
udf=$1
here=$(dirname "$0")
# shellcheck source=tests/db/checks.sh
. "$here/checks.sh"
state=$tmp/state
trap 'bash "$here/pg_server.sh" stop "$state"; rm -rf "$tmp"' EXIT
bash "$here/pg_server.sh" start "$state" || exit 1
conninfo="host=$(cat "$state") user=postgres dbname=postgres"
q() { psql -X -q -At "$conninfo" "$@"; }

# 2,000,000 records: seconds of COPY, time enough to stop the server in it.
PYTHONDONTWRITEBYTECODE=1 python3 -c 'import sys; sys.path.insert(0, sys.argv[1])
from make_table import repeated; repeated(sys.argv[2], 2_000_000)' "$here" "$tmp/big.dbf"

"$udf" export "$tmp/big.dbf" --format pgsql --db "$conninfo" > "$tmp/out" 2> "$tmp/err" &
load=$!
# Stopped once the rows are flowing.
for _ in $(seq 200); do
  [ "$(q -c "SELECT count(*) FROM pg_stat_activity WHERE query LIKE 'COPY%'")" = 1 ] && break
  sleep 0.05
done
bash "$here/pg_server.sh" crash "$state"
wait "$load"
expect "udf's status when the server stops" 1 $?
# One line, libpq's first: its further lines are guesses.
expect "udf's message" "udf: the PostgreSQL server: server closed the connection unexpectedly" \
  "$(cat "$tmp/err")"
grep -q "records loaded" "$tmp/out" && fail "udf reported a load: $(cat "$tmp/out")"
bash "$here/pg_server.sh" resume "$state" || fail "the server did not start again"
expect "the table after the stopped load" "" "$(q -c "SELECT to_regclass('big')")"

[ "$failures" -eq 0 ] && echo "stopped load: all passed"
exit $((failures > 0))
