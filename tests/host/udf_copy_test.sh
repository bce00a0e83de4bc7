#!/usr/bin/env bash
# udf copy end to end: every committed table (and Debian's, when fetched)
# copied without options gives the same header and record bytes but for
# the last update and the production-index flag, the memo and DBV files
# byte for byte, and the same export; --pack, --dialect, --fields and
# --encoding read back as the original's values; the refusals; a write cut
# off by a signal leaves no file.
#   udf_copy_test.sh FIXTURE_DIR [TABLE_DIR...] -- UDF_COMMAND...
set -u
dirs=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  [ -d "$1" ] && dirs+=("$1")  # Debian's tables only once fetched
  shift
done
shift
udf=("$@")
fixtures=${dirs[0]}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
# shellcheck source=udf_expect.sh
. "$(dirname "$0")/udf_expect.sh"

# same_bytes ORIGINAL COPY: header and records alike but for bytes 1-3 and
# 28; the copy counts the whole records, ends in 0x1A, and a memo or DBV
# file beside it is the original's byte for byte.
same_bytes() {
  python3 - "$1" "$2" <<'PY'
import glob, os, struct, sys
a, b = (open(p, 'rb').read() for p in sys.argv[1:3])
hs, rs = struct.unpack('<HH', a[8:12])
n = struct.unpack('<I', b[4:8])[0]
faults = []
skip = {1, 2, 3, 4, 5, 6, 7, 28}
if [x for i, x in enumerate(a[:hs]) if i not in skip] != [x for i, x in enumerate(b[:hs]) if i not in skip]:
    faults.append('header bytes differ')
if b[28] != 0:
    faults.append('production-index flag kept')
# A line feed inserted after the header is dropped from the copy.
start = hs + 1 if a[hs:hs + 1] == b'\n' and a[hs + 1:hs + 2] in (b' ', b'*') and b[hs:hs + 1] != b'\n' else hs
whole = (len(a) - start) // rs if rs else 0
if n != min(whole, struct.unpack('<I', a[4:8])[0] or whole):
    faults.append('counts %d records, the file holds %d whole' % (n, whole))
if a[start:start + n * rs] != b[hs:hs + n * rs] or b[hs + n * rs:] != b'\x1a':
    faults.append('record bytes differ')
for ext in ('dbt', 'fpt', 'dbv', 'cpg'):
    src = [p for p in glob.glob(os.path.splitext(sys.argv[1])[0] + '.*') if p.lower().endswith('.' + ext)]
    dst = [p for p in glob.glob(os.path.splitext(sys.argv[2])[0] + '.*') if p.lower().endswith('.' + ext)]
    if src and (not dst or open(src[0], 'rb').read() != open(dst[0], 'rb').read()):
        faults.append(ext + ' file differs')
print('; '.join(faults))
PY
}

# The tables, each copied as it is.
n=0
while IFS= read -r t; do
  name=$(basename "$t")
  label="copy $name"
  mkdir -p "$tmp/raw/$n"
  out="$tmp/raw/$n/$name"
  n=$((n + 1))
  run copy "$t" -o "$out"
  if ! "${udf[@]}" struct "$t" >/dev/null 2>&1; then
    [ "$status" -eq 1 ] || bad "status $status for a file that is no table"
    continue
  fi
  [ "$status" -eq 0 ] || { bad "status $status: $(cat "$tmp/err")"; continue; }
  faults=$(same_bytes "$t" "$out")
  [ -z "$faults" ] || bad "$faults"
  "${udf[@]}" export "$t" --format jsonl --deleted all >"$tmp/a" 2>/dev/null
  "${udf[@]}" export "$out" --format jsonl --deleted all >"$tmp/b" 2>/dev/null
  cmp -s "$tmp/a" "$tmp/b" || bad "its export differs"
done < <(find "${dirs[@]}" -maxdepth 2 -iname '*.dbf' | sort)
[ "$n" -gt 10 ] || bad "only $n tables found"

# A production-index flag: cleared in the copy, and said so.
python3 - "$fixtures/people.dbf" "$tmp/indexed.dbf" <<'PY'
import sys
b = bytearray(open(sys.argv[1], 'rb').read()); b[28] = 1
open(sys.argv[2], 'wb').write(bytes(b))
PY
label="copy of a table with a production index"
run copy "$tmp/indexed.dbf" -o "$tmp/unindexed.dbf"
grep -q "production-index flag is cleared: index files are not copied" "$tmp/err" || bad "no note"
faults=$(same_bytes "$tmp/indexed.dbf" "$tmp/unindexed.dbf")
[ -z "$faults" ] || bad "$faults"

# same_values ORIGINAL COPY [EXPORT OPTIONS...]: the exports agree.
same_values() {
  local a=$1 b=$2
  shift 2
  "${udf[@]}" export "$a" --format jsonl "$@" >"$tmp/a" 2>/dev/null
  "${udf[@]}" export "$b" --format jsonl "$@" >"$tmp/b" 2>/dev/null
  cmp -s "$tmp/a" "$tmp/b" || bad "the copy's values differ:$(diff "$tmp/a" "$tmp/b" | head -4)"
}

# Options: each copy reads back as the original's values.
f=$fixtures
i=0
while read -r table opts; do
  i=$((i + 1))
  o=$tmp/o$i.dbf
  # shellcheck disable=SC2086
  run copy "$f/$table" -o "$o" $opts
  label="copy $table $opts"
  [ "$status" -eq 0 ] || bad "status $status: $(cat "$tmp/err")"
  # Deleted records skipped on both sides after --pack; the fields kept.
  deleted=all
  [[ $opts == *--pack* ]] && deleted=skip
  kept=()
  [[ $opts =~ --fields\ ([^ ]+) ]] && kept=(--fields "${BASH_REMATCH[1]}")
  same_values "$f/$table" "$o" --deleted $deleted "${kept[@]}"
done <<'EOF'
memo_db3.dbf --dialect dbase4
memo_db3.dbf --dialect foxpro
memo_db3.dbf --dialect vfp
memo_db4.dbf --dialect dbase3
memo_fp.dbf --dialect vfp
memo_vfp.dbf --dialect foxpro
table_vfp_nulls.dbf --dialect vfp
table_vfp_nulls.dbf --pack
memo_vfp.dbf --pack
memo_db4.dbf --pack
table_cp850.dbf --encoding 1252
memo_oem.dbf --encoding 1252 --fields NAME,N
EOF
run struct "$tmp/o$i.dbf"
label="--encoding 1252's language driver"
grep -q '^Code page     0x03  1252' "$tmp/out" || bad "$(grep 'Code page' "$tmp/out")"
expect 0 "3 records written to $tmp/p.dbf, 1 deleted left out\n" \
  copy "$f/memo_vfp.dbf" -o "$tmp/p.dbf" --pack
expect 0 "4 records written to $tmp/k.dbf\n" \
  copy "$f/table_cp850.dbf" -o "$tmp/k.dbf" --fields CITY,NAME
"${udf[@]}" export "$tmp/k.dbf" --deleted all | head -1 >"$tmp/h"
[ "$(cat "$tmp/h")" = $'CITY,NAME\r' ] || { label="--fields"; bad "columns $(cat "$tmp/h")"; }
label="--fields without the memo field"
rm -rf "$tmp/nm" && mkdir "$tmp/nm"
run copy "$f/memo_db3.dbf" -o "$tmp/nm/n.dbf" --fields NAME
[ "$status" -eq 0 ] && [ "$(ls "$tmp/nm")" = n.dbf ] || bad "wrote $(ls "$tmp/nm")"
run struct "$tmp/nm/n.dbf"
grep -q '^Version       0x03' "$tmp/out" || bad "$(grep Version "$tmp/out")"
label="--encoding utf-8"
run copy "$f/people.dbf" -o "$tmp/u.dbf" --encoding utf-8
[ "$(cat "$tmp/u.cpg")" = $'UTF-8\r' ] || bad ".cpg: $(cat "$tmp/u.cpg")"
same_values "$f/people.dbf" "$tmp/u.dbf" --deleted all

# Packed dates and DBV pointers keep their bytes under --encoding and
# --pack: the library's exports read the same dates and memos.
for opts in "--encoding 1252 --dates BORN,DIED --dbv NOTES" "--pack"; do
  label="copy host_dates.dbf $opts"
  rm -rf "$tmp/h" && mkdir "$tmp/h"
  # shellcheck disable=SC2086
  run copy "$f/host_dates.dbf" -o "$tmp/h/h.dbf" $opts
  [ "$status" -eq 0 ] || bad "status $status: $(cat "$tmp/err")"
  "${udf[@]}" dates "$f/host_dates.dbf" BORN DIED --deleted skip >"$tmp/a"
  "${udf[@]}" dates "$tmp/h/h.dbf" BORN DIED --deleted skip >"$tmp/b"
  cmp -s "$tmp/a" "$tmp/b" || bad "the dates differ"
  recnos=$("${udf[@]}" export "$f/host_dates.dbf" --recno --fields ID | tail -n +2 | cut -d, -f1)
  n=0
  for r in $recnos; do
    n=$((n + 1))
    memo_a=$("${udf[@]}" call --use "$f/host_dates.dbf" --goto "${r%$'\r'}" ReadDBVFromPointer2Memo NOTES)
    memo_b=$("${udf[@]}" call --use "$tmp/h/h.dbf" --goto "$n" ReadDBVFromPointer2Memo NOTES)
    [ "$memo_a" = "$memo_b" ] || bad "record $n: memo $memo_b, expected $memo_a"
  done
done

refused 1 "standard output cannot hold a table" copy "$f/people.dbf" -o -
refused 2 "--output is required" copy "$f/people.dbf"
refused 1 "is an input of this command" copy "$f/people.dbf" -o "$f/people.dbf" --force
refused 1 "is not a regular file" copy "$f/people.dbf" -o /dev/null --force
refused 1 "type P, which dbase3 tables do not hold" copy "$f/memo_vfp.dbf" -o "$tmp/r/x.dbf" \
  --dialect dbase3
refused 1 "record 1, field NAME: the value holds a character the code page lacks" \
  copy "$f/table_cp850.dbf" -o "$tmp/r/x.dbf" --encoding 1251
refused 1 "record 1, field CITY: the value does not fit the field's width" \
  copy "$f/table_cp850.dbf" -o "$tmp/r/x.dbf" --encoding utf-8
refused 1 "field NOTES: the value holds control bytes, not text" \
  copy "$f/host_dates.dbf" -o "$tmp/r/x.dbf" --encoding 1252 --dates BORN,DIED
refused 1 "would be read as the copy's memo file" copy "$f/memo_fp.dbf" -o "$tmp/o1.dbf" --force
refused 2 "--dialect: dbase7 not in {dbase3,dbase4,foxpro,vfp}" copy "$f/people.dbf" -o "$tmp/r/x.dbf" \
  --dialect dbase7
echo old >"$tmp/r/keep.dbf"
label="an existing output"
run copy "$f/people.dbf" -o "$tmp/r/keep.dbf"
[ "$status" -eq 1 ] && grep -q 'exists; --force replaces it' "$tmp/err" || bad "not refused"
[ "$(cat "$tmp/r/keep.dbf")" = old ] || bad "the old file changed"
label="an existing memo file"
echo old >"$tmp/r/m.dbt"
run copy "$f/memo_db3.dbf" -o "$tmp/r/m.dbf"
[ "$status" -eq 1 ] && [ ! -e "$tmp/r/m.dbf" ] || bad "the table was written without its memo"
run copy "$f/memo_db3.dbf" -o "$tmp/r/m.dbf" --force
[ "$status" -eq 0 ] && ! grep -q old "$tmp/r/m.dbt" || bad "--force did not replace both"

# A write cut off by a signal (the file-size limit: SIGXFSZ at a fixed
# point): no table, memo or temporary file is left, the old one is intact.
python3 - "$f/memo_db3.dbf" "$tmp/big.dbf" <<'PY'
import shutil, struct, sys
src = open(sys.argv[1], 'rb').read()
hs, rs = struct.unpack('<HH', src[8:12])
n = 20000
head = bytearray(src[:hs]); head[4:8] = struct.pack('<I', n)
open(sys.argv[2], 'wb').write(bytes(head) + src[hs:hs + rs] * n + b'\x1a')
shutil.copy(sys.argv[1][:-4] + '.dbt', sys.argv[2][:-4] + '.dbt')
PY
rm -rf "$tmp/s" && mkdir "$tmp/s" && echo old >"$tmp/s/big.dbf"
label="copy cut off by SIGXFSZ"
{ (ulimit -f 64 && exec "${udf[@]}" copy "$tmp/big.dbf" -o "$tmp/s/big.dbf" --force); } 2>/dev/null
status=$?
[ "$status" -gt 128 ] || bad "status $status: the run was not ended by the signal"
[ "$(cat "$tmp/s/big.dbf")" = old ] || bad "the old table changed"
[ "$(ls -A "$tmp/s")" = big.dbf ] || bad "left $(ls -A "$tmp/s")"

[ $fail -eq 0 ] && echo "udf copy: all checks passed"
exit $fail
