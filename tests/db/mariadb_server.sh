#!/bin/bash
# A MariaDB server of the tests' own, in a new temporary directory, on a
# Unix socket there alone (no TCP port):
#   mariadb_server.sh start STATE   makes and starts it; STATE gets the directory
#   mariadb_server.sh stop STATE    stops it and removes the directory
#   mariadb_server.sh crash STATE   stops it at once, as a power cut would
#   mariadb_server.sh resume STATE  starts it again (recovering from a crash)
# Its socket is DIR/mysqld.sock; user root, no password; database udf.
# Statements are refused past 4 MiB (max_allowed_packet), so that a test
# can make the server refuse a value without a table of gigabytes.
set -euo pipefail
state=$2
as_root=()
[ "$(id -u)" -eq 0 ] && as_root=(--user=root)

start_server() {
  local dir=$1
  mariadbd --no-defaults "${as_root[@]}" --datadir="$dir/data" --socket="$dir/mysqld.sock" \
    --pid-file="$dir/mysqld.pid" --skip-networking --log-error="$dir/server.log" \
    --innodb-buffer-pool-size=64M --innodb-log-file-size=32M --innodb-flush-log-at-trx-commit=0 \
    --max-allowed-packet=4M > /dev/null 2>&1 &
  for _ in $(seq 300); do
    if mariadb --no-defaults -S "$dir/mysqld.sock" -u root -e 'SELECT 1' > /dev/null 2>&1; then
      return 0
    fi
    kill -0 $! 2> /dev/null || break
    sleep 0.1
  done
  echo "the MariaDB server did not start:" >&2
  tail -n 20 "$dir/server.log" >&2
  return 1
}

# Stops the server of DIR by its pid file: at once with KILL, else as asked.
stop_server() {
  local dir=$1 signal=$2 pid
  [ -f "$dir/mysqld.pid" ] || return 0
  pid=$(cat "$dir/mysqld.pid")
  kill "-$signal" "$pid" 2> /dev/null || return 0
  for _ in $(seq 300); do
    kill -0 "$pid" 2> /dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2> /dev/null || true
}

case $1 in
  start)
    dir=$(mktemp -d /tmp/udf-mariadb.XXXXXX)
    echo "$dir" > "$state"
    mariadb-install-db --no-defaults "${as_root[@]}" --datadir="$dir/data" \
      --auth-root-authentication-method=normal --skip-test-db > "$dir/install.log" 2>&1 ||
      { cat "$dir/install.log" >&2; exit 1; }
    start_server "$dir"
    mariadb --no-defaults -S "$dir/mysqld.sock" -u root -e 'CREATE DATABASE udf'
    ;;
  crash)
    stop_server "$(cat "$state")" KILL
    ;;
  resume)
    start_server "$(cat "$state")"
    ;;
  stop)
    [ -f "$state" ] || exit 0
    dir=$(cat "$state")
    stop_server "$dir" TERM
    rm -rf "$dir" "$state"
    ;;
  *)
    echo "usage: $0 start|stop|crash|resume STATE" >&2
    exit 2
    ;;
esac
