#!/bin/bash
# A PostgreSQL server of the tests' own, in a new temporary directory, on a
# Unix socket there alone (no TCP port):
#   pg_server.sh start STATE   makes and starts it; STATE gets the directory
#   pg_server.sh stop STATE    stops it and removes the directory
#   pg_server.sh crash STATE   stops it at once, as a power cut would
#   pg_server.sh resume STATE  starts it again (recovering from a crash)
# Its libpq connection string is "host=DIR user=postgres dbname=postgres".
# initdb refuses root: as root the server runs as the postgres user.
set -euo pipefail
bin=${PG_BIN:-/usr/lib/postgresql/15/bin}
state=$2
as_owner=()
[ "$(id -u)" -eq 0 ] && as_owner=(runuser -u postgres --)

start_server() {
  "${as_owner[@]}" "$bin/pg_ctl" -D "$1/data" -l "$1/server.log" -w \
    -o "-c listen_addresses='' -k $1 -c fsync=off" start > /dev/null
}

case $1 in
  start)
    dir=$(mktemp -d /tmp/udf-pg.XXXXXX)
    echo "$dir" > "$state"
    [ ${#as_owner[@]} -eq 0 ] || chown postgres: "$dir"
    "${as_owner[@]}" "$bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 \
      > "$dir/initdb.log"
    start_server "$dir"
    ;;
  crash)
    "${as_owner[@]}" "$bin/pg_ctl" -D "$(cat "$state")/data" -m immediate -w stop > /dev/null
    ;;
  resume)
    start_server "$(cat "$state")"
    ;;
  stop)
    [ -f "$state" ] || exit 0
    dir=$(cat "$state")
    if [ -d "$dir/data" ]; then
      "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop > /dev/null || true
    fi
    rm -rf "$dir" "$state"
    ;;
  *)
    echo "usage: $0 start|stop|crash|resume STATE" >&2
    exit 2
    ;;
esac
