#!/usr/bin/env bash
# udf on tables other programs wrote: struct's facts, export in each format
# with each option, a table without fields, one whose file ends inside a
# record, text in two code pages, and the date and memo columns against
# udf dates and udf memo (the library's own texts).
#   udf_tables_test.sh FIXTURES [EMULATOR...] UDF
set -u
fx=$1
shift
udf=("$@")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

# shellcheck source=udf_expect.sh
. "$(dirname "$0")/udf_expect.sh"
# quiet STATUS EXPECTED_STDOUT ARGS...: as expect, and nothing on stderr.
quiet() {
  expect "$@"
  [ ! -s "$tmp/err" ] || bad "stderr: $(cat "$tmp/err")"
}
# has TEXT: the last run's stdout holds TEXT.
has() { grep -qF -- "$1" "$tmp/out" || bad "stdout lacks '$1'"; }

# --- export: each format, the code pages, selections -----------------------
quiet 0 'NAME,CITY,AMOUNT,SEEN,OK\r\nMüller,Ærøskøbing,1234.50,1999-12-31,true\r\n"Ça, va",Zürich,-0.25,2024-02-29,false\r\n"Say ""hi""",Õ,0.00,,\r\n' \
  export "$fx/table_cp850.dbf"
quiet 0 '{"NAME":"Привет","CITY":"Москва","N":1}\n{"NAME":"Ёлка","CITY":"Київ","N":-2}\n' \
  export "$fx/table_cp1251.dbf" --format jsonl
quiet 0 '[\n{"recno":3,"NAME":"Deleted","N":3}\n]\n' \
  export "$fx/table_cp1251.dbf" --format json --deleted only --recno --fields name,N
quiet 0 'recno,NAME\r\n2,"Ça, va"\r\n3,"Say ""hi"""\r\n4,Gone\r\n' \
  export "$fx/table_cp850.dbf" --deleted all --from 2 --to 9 --recno --fields NAME
quiet 0 '{"NAME":"Zoë","QTY":12.50,"RATE":-0.1250,"BORN":"1999-12-31","OK":true,"CNT":-42,"DBL":3.25,"PRICE":1234.5678,"STAMP":"2024-03-15T10:20:30.250"}\n' \
  export "$fx/table_vfp.dbf" --format jsonl --to 1
# Another code page named (1252 lacks 0x81: U+FFFD on every system, and a
# warning), and the bytes kept.
expect 0 'NAME\r\nM\357\277\275ller\r\n' export "$fx/table_cp850.dbf" --fields NAME --to 1 --encoding 1252
grep -qF "1 value of NAME held bytes the code page lacks" "$tmp/err" || bad "stderr: $(cat "$tmp/err")"
quiet 0 'NAME\r\nM\201ller\r\n' export "$fx/table_cp850.dbf" --fields NAME --to 1 --raw
run export "$fx/table_cp850.dbf" --encoding no-such-page
label="export --encoding no-such-page"
if ! { [ "$status" -eq 1 ] && [ "$(wc -l <"$tmp/err")" -eq 1 ] &&
  grep -q "unknown to this system" "$tmp/err"; }; then
  bad "status $status, stderr: $(cat "$tmp/err")"
fi
# -o writes the same bytes as standard output.
run export "$fx/table_vfp.dbf" --format json --deleted all
cp "$tmp/out" "$tmp/stdout.json"
quiet 0 '' export "$fx/table_vfp.dbf" --format json --deleted all -o "$tmp/file.json"
cmp -s "$tmp/stdout.json" "$tmp/file.json" || bad "-o differs from standard output"

# --- packed dates and memos: the library's own texts -------------------------
t=$fx/host_dates.dbf
run dates "$t" BORN DIED --recno
tr -d '"' <"$tmp/out" >"$tmp/dates.csv"
run export "$t" --fields BORN,DIED --dates BORN,DIED --deleted all --recno
tail -n +2 "$tmp/out" | cmp -s - "$tmp/dates.csv" ||
  { label="export --dates"; bad "differs from udf dates: $(cat -A "$tmp/out")"; }
run memo "$t" NOTES --all
cp "$tmp/out" "$tmp/memo.csv"
run export "$t" --fields NOTES --memo NOTES --deleted all --recno
label="export --memo"
# memo quotes every text, export only those that need it.
[ "$(tail -n +2 "$tmp/out" | sed 's/^\([0-9]*\),\([^"].*\)\r$/\1,"\2"\r/; s/^\([0-9]*\),\r$/\1,""\r/')" = "$(cat "$tmp/memo.csv")" ] ||
  bad "differs from udf memo: $(cat -A "$tmp/out")"
quiet 0 '"20240315"\r\n"00000000"\r\n"00000000"\r\n' dates "$t" BORN --deleted skip
quiet 0 '2,"00000000"\r\n3,"00520000"\r\n' dates "$t" BORN --from 2 --to 3 --recno
quiet 0 '3,""\r\n' memo "$t" NOTES --all --deleted only

# --- struct -----------------------------------------------------------------
run struct "$fx/table_nofields.dbf"
label="struct table_nofields.dbf"
[ "$status" -eq 0 ] || bad "status $status: $(cat "$tmp/err")"
has "Records       3 (0 deleted)"
has "No fields."
run struct --json "$fx/table_db4memo.dbf"
label="struct --json"
/usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d["dialect"]=="dBASE IV, with memo" and d["memo_files"]==["table_db4memo.dbt"] and d["fields"][1]["type"]=="M", d' "$tmp/out" ||
  bad "$(cat "$tmp/out")"
quiet 0 'recno\r\n1\r\n2\r\n3\r\n' export "$fx/table_nofields.dbf" --recno

# --- a file that ends inside a record: whole records, one warning ------------
tr=$fx/table_truncated.dbf
warning="udf: warning: $tr: the file ends inside record 4 of 4: reading the 3 whole records"
run struct "$tr"
label="struct (truncated)"
has "File size     373 bytes; the header implies 377: the file holds 3 whole records of 4"
for cmd in "export @ --deleted all" "dump @ --all" "dates @ NAME"; do
  # shellcheck disable=SC2086
  set -- ${cmd/@/$tr}
  label="$* (truncated)"
  run "$@"
  [ "$status" -eq 0 ] || bad "status $status"
  [ "$(cat "$tmp/err")" = "$warning" ] || bad "stderr: $(cat "$tmp/err")"
done
cp "$fx/host_truncated.dbf" "$tmp/cut.dbf"
cp "$fx/host_dates.dbv" "$tmp/cut.dbv"
expect_warned() {
  local lines=$1
  shift
  label="$* (truncated)"
  run "$@"
  [ "$status" -eq 0 ] || bad "status $status"
  [ "$(cat "$tmp/err")" = "udf: warning: $tmp/cut.dbf: the file ends inside record 4 of 4: reading the 3 whole records" ] ||
    bad "stderr: $(cat "$tmp/err")"
  [ "$(wc -l <"$tmp/out")" -eq "$lines" ] || bad "not $lines lines: $(cat -A "$tmp/out")"
}
expect_warned 3 dates "$tmp/cut.dbf" BORN
expect_warned 4 memo "$tmp/cut.dbf" NOTES --all  # a memo of two lines
run dump "$tr" --record 4
label="dump --record 4 (truncated)"
[ "$status" -eq 1 ] || bad "status $status"

# --- dump: values through the code page, bytes cut unless --full ------------
quiet 0 'Record 1 of 4\n  NAME  C  16  "Müller"  4D816C6C657220202020202020202020\n' \
  dump "$fx/table_cp850.dbf" --fields NAME --full


# --- memo fields from the .dbt or .fpt beside the table ----------------------
# dbfread reads dBASE IV memos in 512-byte blocks, this .dbt's are 64: the
# values stated here.
quiet 0 '{"NAME":"Ann","NOTE":"first memo text"}\n{"NAME":"Bob","NOTE":null}\n' \
  export "$fx/memo_db4.dbf" --format jsonl --to 2
quiet 0 'gone' memo "$fx/memo_db4.dbf" NOTE --record 4
quiet 0 '1,"first memo text"\r\n2,""\r\n' memo "$fx/memo_fp.dbf" NOTE --all --to 2
# A memo file cut inside record 3's memo and before record 4's block, and
# none at all: null where a memo is named but not there, a warning for each
# of the first three records, then the count.
cp "$fx/memo_fp.dbf" "$tmp/memocut.dbf"
head -c 1000 "$fx/memo_fp.fpt" >"$tmp/memocut.fpt"
expect 0 '{"NAME":"Ann","NOTE":"first memo text"}\n{"NAME":"Bob","NOTE":""}\n{"NAME":"Cy","NOTE":null}\n{"NAME":"Dee","NOTE":null}\n' \
  export "$tmp/memocut.dbf" --format jsonl --deleted all
for w in "record 3, field NOTE: the memo runs past the end of the memo file" \
  "record 4, field NOTE: the block is past the end of the memo file"; do
  grep -qF "memocut.dbf: $w (memocut.fpt): null" "$tmp/err" || bad "no '$w': $(cat "$tmp/err")"
done
expect 0 'Record 3 of 4\n  NOTE  M  10  NIL  20202020202020202036\n' \
  dump "$tmp/memocut.dbf" --record 3 --fields NOTE
cp "$fx/memo_fp.dbf" "$tmp/alone.dbf"
expect 0 'NAME,NOTE\r\nAnn,\r\nBob,\r\nCy,\r\nDee,\r\n' export "$tmp/alone.dbf" --deleted all
if [ "$(grep -c "no memo file is beside the table: null" "$tmp/err")" -ne 3 ] ||
  ! grep -qF "alone.dbf: field NOTE: 4 memos not read (null), 1 more than shown" "$tmp/err"; then
  bad "warnings: $(cat "$tmp/err")"
fi

exit $fail
