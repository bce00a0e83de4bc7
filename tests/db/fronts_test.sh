#!/bin/bash
# Bytes that are no value of their field's type, and numbers wider than a
# target's types, through every file front: CSV, JSON Lines and SQLite give
# the same missing values with the same warnings; --invalid text keeps the
# bytes; --strict refuses and writes nothing.
#   fronts_test.sh UDF
set -uo pipefail
udf=$1
here=$(dirname "$0")
# shellcheck source=tests/db/checks.sh
. "$here/checks.sh"

python3 "$here/make_table.py" "$tmp/t.dbf" 'N:N:5:0,L:L:1:0,D:D:8:0,T:C:4:0,W:N:23:2' \
  '12|T|20240315|ab|12345678901234567890.12' 'Ann|.|20241399||1.5'
# shellcheck disable=SC2034 # read as ${!warned}
warnings='N were no values of its type: written as missing
L were no values of its type: written as missing
D were no values of its type: written as missing'
# shellcheck disable=SC2034
kept='N were no values of its type: kept as text
L were no values of its type: kept as text
D were no values of its type: kept as text'

while IFS=';' read -r what options want warned; do
  # shellcheck disable=SC2086 # options are words
  got=$("$udf" export "$tmp/t.dbf" $options 2> "$tmp/err" | tr -d '\r' | tr '\n' '/')
  expect "$what: rows" "$want" "$got"
  expect "$what: warnings" "${!warned}" "$(sed 's/.*: 1 value of //' "$tmp/err")"
done << 'END'
csv;--format csv;N,L,D,T,W/12,true,2024-03-15,ab,12345678901234567890.12/,,,,1.5/;warnings
jsonl;--format jsonl;{"N":12,"L":true,"D":"2024-03-15","T":"ab","W":12345678901234567890.12}/{"N":null,"L":null,"D":null,"T":"","W":1.5}/;warnings
csv kept;--format csv --invalid text;N,L,D,T,W/12,true,2024-03-15,ab,12345678901234567890.12/Ann,.,20241399,,1.5/;kept
jsonl kept;--format jsonl --invalid text;{"N":12,"L":true,"D":"2024-03-15","T":"ab","W":12345678901234567890.12}/{"N":"Ann","L":".","D":"20241399","T":"","W":1.5}/;kept
END

# SQLite: the same values missing; a number past INTEGER and REAL keeps its
# text in a column without a type; --invalid text makes the columns that may
# hold such bytes text, every value as its text.
sq() { sqlite3 -separator '|' "$tmp/t.db" "$@"; }
while IFS=';' read -r what options schema want warned; do
  rm -f "$tmp/t.db"
  # shellcheck disable=SC2086
  "$udf" export "$tmp/t.dbf" --format sqlite -o "$tmp/t.db" $options 2> "$tmp/err" ||
    fail "$what: $(cat "$tmp/err")"
  expect "$what: schema" "$schema" "$(sq .schema | tr -d "\n;")"
  expect "$what: rows" "$want" \
    "$(sq "SELECT quote(n), quote(l), quote(d), quote(t), quote(w), typeof(w) FROM t" | tr '\n' '/')"
  expect "$what: warnings" "${!warned}" \
    "$(sed 's/.*: 1 value of //; s/ of its column.s type: written as NULL/ of its type: written as missing/; s/^n /N /; s/^l /L /; s/^d /D /' "$tmp/err")"
done << 'END'
sqlite;;CREATE TABLE t (  n INTEGER,  l INTEGER,  d TEXT,  t TEXT,  w);12|1|'2024-03-15'|'ab'|'12345678901234567890.12'|text/NULL|NULL|NULL|''|1.5|real/;warnings
sqlite kept;--invalid text;CREATE TABLE t (  n TEXT,  l TEXT,  d TEXT,  t TEXT,  w TEXT);'12'|'true'|'2024-03-15'|'ab'|'12345678901234567890.12'|text/'Ann'|'.'|'20241399'|''|'1.5'|text/;kept
END

# Zeros that end a fraction are no digits a REAL lacks: those numbers are
# REAL; one of more digits than a REAL holds keeps its text.
python3 "$here/make_table.py" "$tmp/z.dbf" 'W:N:23:15' '1825.000000000000000' \
  '1.442000000000000' '12298.490183557099954'
rm -f "$tmp/z.db"
"$udf" export "$tmp/z.dbf" -o "$tmp/z.db" 2> "$tmp/err" || fail "zeros: $(cat "$tmp/err")"
expect "zeros: values" "1825.0|real/1.442|real/'12298.490183557099954'|text/" \
  "$(sqlite3 -separator '|' "$tmp/z.db" "SELECT quote(w), typeof(w) FROM z" | tr '\n' '/')"

# --strict: the first such value is an error naming record and column, and
# no file is written.
for format in csv jsonl sqlite; do
  rm -f "$tmp/out"
  "$udf" export "$tmp/t.dbf" --format "$format" --strict -o "$tmp/out" 2> "$tmp/err" &&
    fail "$format: --strict wrote a missing value"
  grep -qi 'record 2, column n: a value not written as the table holds it (--strict)' "$tmp/err" ||
    fail "$format: why not: $(cat "$tmp/err")"
  [ -e "$tmp/out" ] && fail "$format: --strict left a file"
done
"$udf" export "$tmp/t.dbf" --strict --invalid text -o "$tmp/out" 2> "$tmp/err" ||
  fail "--strict with the bytes kept as text: $(cat "$tmp/err")"

[ "$failures" -eq 0 ] && echo "fronts: all passed"
exit $((failures > 0))
