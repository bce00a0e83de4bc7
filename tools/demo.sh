#!/usr/bin/env bash
# The main job on the sample tables: what each family of functions shows.
set -euo pipefail
udf=${1:-build/dev/bin/udf}
cd "$(dirname "$0")/.."
fixtures=tests/fixtures

say() { printf '\n== %s\n' "$1"; }
run() { printf '$ udf %s\n' "$*"; "$udf" "$@"; }

say "A table's structure"
run struct "$fixtures/people.dbf"

say "How values are stored"
run call UDF_GetHexaAndBits 1193046 .F.
run call UDF_GetHexaAndBits 2.0 .T.
run call UDF_Char2Hex '"AB"'

say "Text helpers"
run call InsertUnderscore '"  New  York "'
