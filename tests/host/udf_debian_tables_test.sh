#!/usr/bin/env bash
# Real tables other software wrote (tools/debian-tables.sh fetches them):
# each opens in `udf struct`, and `udf export --format jsonl` agrees with
# dbfread field by field, dbfread reading each text in the code page it is
# really in. Skipped (77) when they are not there.
#   udf_debian_tables_test.sh DIR CHECKER UDF...
set -uo pipefail
dir=$1 checker=$2
shift 2
if [ ! -d "$dir/tree" ]; then
  echo "skipped: no tables under $dir/tree (run tools/debian-tables.sh to fetch them)"
  exit 77
fi
status=0 count=0
while IFS= read -r -d '' t; do
  count=$((count + 1))
  "$@" struct "$t" >/dev/null || { echo "FAIL: udf struct $t"; status=1; }
done < <(find "$dir/tree" -iname '*.dbf' -print0)
echo "$count tables opened by udf struct"
# shellcheck source=tests/host/debian_truth.sh
source "$(dirname "$0")/debian_truth.sh"
/usr/bin/python3 "$checker" "${encodings[@]}" "$@" export '{table}' --format jsonl --deleted '{deleted}' -- "$dir/tree" ||
  status=1
exit $status
