#!/usr/bin/env bash
# udf import end to end: types inferred from CSV and JSON Lines, or named
# by --fields (packed dates and DBV memos read back through the library's
# exports), memos in each dialect, and the refusals.
#   udf_import_test.sh UDF_COMMAND...
set -u
udf=("$@")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
# shellcheck source=udf_expect.sh
. "$(dirname "$0")/udf_expect.sh"

long=$(printf 'x%.0s' $(seq 300))
printf 'ID,PRICE,BORN,SEEN,OK,NAME,NOTE\n1,12,2024-03-15,2024-03-15T10:20:30,true,Ada,short\n-20,3.25,2024-02-30,,false,"M\xc3\xbcller, J",%s\n300,,,2000-01-01 00:00:00,,,\n' \
  "$long" >"$tmp/p.csv"

label="import inferring types"
run import "$tmp/p.csv" -o "$tmp/p.dbf"
is "3 records written to $tmp/p.dbf" "$(cat "$tmp/out")"
grep -q "written as vfp" "$tmp/err" || bad "no note of the dialect: $(cat "$tmp/err")"
is "ID N 3 0
PRICE N 5 2
BORN C 10 0
SEEN T 8 0
OK L 1 0
NAME C 9 0
NOTE M 4 0" "$(fields "$tmp/p.dbf")"
is "ID,PRICE,BORN,SEEN,OK,NAME,NOTE
1,12.00,2024-03-15,2024-03-15T10:20:30,true,Ada,short
-20,3.25,2024-02-30,,false,\"Müller, J\",$long
300,,,2000-01-01T00:00:00,,," "$("${udf[@]}" export "$tmp/p.dbf" | tr -d '\r')"
is "1252" "$(tr -d '\r' <"$tmp/p.cpg")"

# The same rows as JSON Lines.
printf '{"ID":1,"NAME":"Ada","OK":true}\n{"ID":-20,"NAME":"M\\u00fcller, J","OK":null}\n' >"$tmp/j.jsonl"
label="import of JSON Lines"
run import "$tmp/j.jsonl" -o "$tmp/j.dbf"
is "ID N 3 0
NAME C 9 0
OK L 1 0" "$(fields "$tmp/j.dbf")"
is '{"ID":1,"NAME":"Ada","OK":true}
{"ID":-20,"NAME":"Müller, J","OK":null}' "$("${udf[@]}" export "$tmp/j.dbf" --format jsonl)"

# Named types: a date that is none refused, naming its line; packed dates
# and DBV memos read back by the library, memos in each dialect.
label="import --fields refuses a date that is none"
rm -rf "$tmp/d" && mkdir "$tmp/d"
run import "$tmp/p.csv" -o "$tmp/d/t.dbf" --fields "ID N(4),BORN packed"
is "udf: $tmp/p.csv: line 3, field BORN: the value is no date the field can hold; nothing written" \
  "$(cat "$tmp/err")"
[ -z "$(ls -A "$tmp/d")" ] || bad "left $(ls -A "$tmp/d")"
printf 'ID,BORN,NAME,NOTE\n1,2024-03-15,Ada,short\n2,,Bob,\n3,4095-12-31,"M\xc3\xbcller",%s\n' "$long" >"$tmp/q.csv"
for dialect in dbase3 dbase4 foxpro vfp; do
  label="import --fields --dialect $dialect"
  rm -rf "$tmp/d" && mkdir "$tmp/d"
  run import "$tmp/q.csv" -o "$tmp/d/t.dbf" --dialect $dialect \
    --fields "ID N(4),BORN packed,NOTE M,NAME dbv"
  [ "$status" -eq 0 ] || { bad "status $status: $(cat "$tmp/err")"; continue; }
  is '"20240315"
"00000000"
"40951231"' "$("${udf[@]}" dates "$tmp/d/t.dbf" BORN | tr -d '\r')"
  is "ID,NOTE
1,short
2,
3,$long" "$("${udf[@]}" export "$tmp/d/t.dbf" --fields ID,NOTE | tr -d '\r')"
  # Müller in 1252, which udf call shows as bytes.
  is '"Ada" "Bob" x"4DFC6C6C6572"' "$(for r in 1 2 3; do
    "${udf[@]}" call --use "$tmp/d/t.dbf" --goto $r ReadDBVFromPointer2Memo NAME
  done | paste -sd' ')"
done

# Standard input, with --fields.
label="import from standard input"
printf 'A,B\nx,1\n' | "${udf[@]}" import - -o "$tmp/s.dbf" --fields "B N(3),A C(2)" >"$tmp/out" 2>"$tmp/err"
is "B,A
1,x" "$("${udf[@]}" export "$tmp/s.dbf" | tr -d '\r')"

refused 1 "exists; --force replaces it" import "$tmp/q.csv" -o "$tmp/p.dbf"
refused 1 "line 4, field NAME: the value does not fit the field's width" \
  import "$tmp/q.csv" -o "$tmp/r/x.dbf" --fields "NAME C(3)"
refused 1 "line 4, field NAME: the value holds a character the code page lacks" \
  import "$tmp/q.csv" -o "$tmp/r/x.dbf" --fields "NAME C(8)" --encoding 1251
refused 1 "field SEEN is of type T, which dbase3 tables do not hold (name it D in --fields)" \
  import "$tmp/p.csv" -o "$tmp/r/x.dbf" --dialect dbase3
refused 1 "--fields WHO: no column of that name" import "$tmp/q.csv" -o "$tmp/r/x.dbf" --fields "WHO C(3)"
refused 2 "standard input is read once: name the fields with --fields" import - -o "$tmp/r/x.dbf"
refused 2 "is no field type" import "$tmp/q.csv" -o "$tmp/r/x.dbf" --fields "NAME Q"
refused 1 "standard output cannot hold a table" import "$tmp/q.csv" -o -
label="import --lossy"
run import "$tmp/q.csv" -o "$tmp/l.dbf" --fields "NAME C(8)" --encoding 1251 --lossy
grep -q "1 characters the code page lacks written as '?'" "$tmp/err" || bad "$(cat "$tmp/err")"
is "NAME
Ada
Bob
M?ller" "$("${udf[@]}" export "$tmp/l.dbf" | tr -d '\r')"

[ $fail -eq 0 ] && echo "udf import: all checks passed"
exit $fail
