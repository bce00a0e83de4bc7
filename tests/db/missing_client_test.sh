#!/usr/bin/env bash
# Without the SQLite, PostgreSQL and MariaDB client libraries, udf says which one it
# cannot load and writes nothing, and its other commands work as before. The
# libraries are hidden in a mount namespace of the test's own (as root);
# skipped where none can be made.
#   missing_client_test.sh UDF TABLE
set -u
udf=$1
table=$2
unshare -m true 2>/dev/null || { echo "no mount namespace here: skipped"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
hide=""
for soname in libsqlite3.so.0 libpq.so.5 libmariadb.so.3; do
  path=$(ldconfig -p | awk -v n="$soname" '$1 == n { print $NF; exit }')
  [ -n "$path" ] || { echo "FAIL: no $soname on this machine"; exit 1; }
  hide+="mount --bind /dev/null $path && "
done
unshare -m bash -c "$hide"'
  fail=0
  check() {  # STATUS WANTED-STDERR COMMAND...
    local want=$1 text=$2
    shift 2
    err=$("$@" 2>&1 >/dev/null)
    status=$?
    if [ "$status" != "$want" ] || [[ "$err" != *"$text"* ]]; then
      echo "FAIL: $* gave $status: $err"
      fail=1
    fi
  }
  check 1 "udf: export: the SQLite library cannot be loaded: " \
    "$0" export "$1" --format sqlite -o "$2/t.db"
  [ ! -e "$2/t.db" ] || { echo "FAIL: t.db written"; fail=1; }
  check 1 "udf: export: the PostgreSQL client library cannot be loaded: " \
    "$0" export "$1" --format pgsql -o postgresql:///nowhere
  check 0 "" "$0" export "$1" --format pgsql -o "$2/t.sql"
  check 1 "udf: export: the MariaDB client library cannot be loaded: " \
    "$0" export "$1" --format mysql -o mysql://nobody@/nowhere
  check 0 "" "$0" export "$1" --format mysql -o "$2/t.sql"
  check 0 "" "$0" struct "$1"
  exit $fail
' "$udf" "$table" "$dir"
