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
# Tables whose header names no code page: what their text is, as read by
# eye (names of places), and as their .cpg says where they have one.
truth=(
  capitals.dbf=cp850            # Asunci\xa2n, Bras\xa1lia: DOS (437 and 850 agree on these)
  bhicv.dbf=latin-1             # Concei\xe7\xe3o: towns of Minas Gerais
  naturalearth_cities.dbf=latin-1  # .cpg: ISO-8859-1
  naturalearth_lowres.dbf=latin-1  # .cpg: ISO-8859-1
  biblio.dbf=utf-8              # its .dbt holds UTF-8 (Fran\xc3\xa7ais)
)
encodings=()
for t in "${truth[@]}"; do encodings+=(--encoding "$t"); done
/usr/bin/python3 "$checker" "${encodings[@]}" "$@" export '{table}' --format jsonl --deleted '{deleted}' -- "$dir/tree" ||
  status=1
exit $status
