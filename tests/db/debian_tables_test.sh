#!/usr/bin/env bash
# The real tables of tools/debian-tables.sh through one database front
# (rows.py's MODE), every value against dbfread's. Skipped (77) when they
# are not there.
#   debian_tables_test.sh DIR MODE STATE UDF [CHECKER OPTION]...
set -uo pipefail
dir=$1 mode=$2 state=$3 udf=$4
shift 4
if [ ! -d "$dir/tree" ]; then
  echo "skipped: no tables under $dir/tree (run tools/debian-tables.sh to fetch them)"
  exit 77
fi
here=$(dirname "$0")
# shellcheck source=tests/host/debian_truth.sh
source "$here/../host/debian_truth.sh"
exec /usr/bin/python3 "$here/../host/check_dbfread.py" "$@" "${encodings[@]}" \
  /usr/bin/python3 "$here/rows.py" "$mode" "$state" "$udf" '{table}' '{deleted}' -- "$dir/tree"
