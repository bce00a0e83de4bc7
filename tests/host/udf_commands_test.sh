#!/usr/bin/env bash
# udf end to end on the fixture tables: every command's output, each bad
# input, the shell against udf call, and the demo.
#   udf_commands_test.sh FIXTURES [EMULATOR...] UDF
set -u
fx=$1
shift
udf=("$@")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export TMPDIR=$tmp/tmpdir HOME=$tmp/home
mkdir -p "$TMPDIR" "$HOME"
fail=0
t=$fx/host_dates.dbf
# udf.exe under Wine: Windows says "Path not found" for a missing folder, and
# a mapped path keeps the case it is written in (the file system ignores it).
case "${udf[${#udf[@]} - 1]}" in
  *.exe) no_folder="Path not found" deceased=Deceased os_drives=1 ;;
  *) no_folder="File not found" deceased=DECEASED os_drives=0 ;;
esac

# shellcheck source=udf_expect.sh
. "$(dirname "$0")/udf_expect.sh"
# refuse WHAT_STDERR_SAYS ARGS...: status 1, nothing on stdout, one line on
# stderr that names the file and says what is wrong.
refuse() {
  local says=$1
  shift
  label="$*"
  run "$@"
  [ "$status" -eq 1 ] || bad "status $status, expected 1"
  [ ! -s "$tmp/out" ] || bad "wrote to stdout: $(head -c 200 "$tmp/out")"
  [ "$(wc -l <"$tmp/err")" -eq 1 ] || bad "stderr is not one line: $(cat "$tmp/err")"
  grep -qF -- "$says" "$tmp/err" || bad "stderr lacks '$says': $(cat "$tmp/err")"
}

# --- struct, dump -------------------------------------------------------
expect 0 "Table         $t\nVersion       0x03  dBASE III, no memo\nLast update   2024-03-15\nCode page     0x01  437 (U.S. MS-DOS)\nText read as  437, from the language driver\nANSI          .F.\nRecords       4 (1 deleted)\nHeader size   193\nRecord size   24\nFile size     290 bytes, as the header implies, and an end-of-file byte\nMemo files    host_dates.dbv\n\nField       Type Width Dec Offset\nID          N        3   0      1\nNAME        C        8   0      4\nBORN        C        3   0     12\nDIED        C        3   0     15\nNOTES       C        6   0     18\n" \
  struct "$t"
expect 0 'Record 2 of 4\n  ID     N   3  2         202032\n  NAME   C   8  "Bob"     426F622020202020\n  BORN   C   3  "ÇÇÇ"     808080\n  DIED   C   3  ""        202020\n  NOTES  C   6  "\\u001b"  1B0000000000\n' \
  dump "$t" --record 2
expect 0 'Record 3 of 4  (deleted)\n  BORN  C   3  "\\u0000\\u00124"  00000000 00010010 00110100\n  DIED  C   3  "\\u0000\\u0000E"  00000000 00000000 01000101\n' \
  dump "$t" --record 3 --fields born,DIED --bits
run dump "$t" --all
[ "$(grep -c '^Record' "$tmp/out")" -eq 4 ] || { label="dump --all"; bad "not four records"; }

# --- dates --------------------------------------------------------------
dates='"20240315","20000101"\r\n"00000000","10320100"\r\n"00520000","00000000"\r\n"00000000","40951531"\r\n'
expect 0 "$dates" dates "$t" BORN DIED
expect 0 "\"DIED\",\"BORN\"\r\n\"20000101\",\"20240315\"\r\n\"10320100\",\"00000000\"\r\n\"00000000\",\"00520000\"\r\n\"40951531\",\"00000000\"\r\n" \
  dates "$t" died born --header
mkdir -p "$tmp/o"
expect 0 '' dates "$t" BORN DIED -o "$tmp/o/dates.csv"
printf "$dates" | cmp -s - "$tmp/o/dates.csv" || { label="dates -o"; bad "file differs"; }
# Again over the file just written: replaced whole, nothing else left.
expect 0 '' dates "$t" BORN DIED -o "$tmp/o/dates.csv"
printf "$dates" | cmp -s - "$tmp/o/dates.csv" || { label="dates -o again"; bad "file differs"; }
cp "$t" "$tmp/o/in.dbf"
refuse "in.dbf: is an input of this command; nothing written" dates "$tmp/o/in.dbf" BORN -o "$tmp/o/in.dbf"
cmp -s "$t" "$tmp/o/in.dbf" || { label="dates -o its input"; bad "the input changed"; }
rm "$tmp/o/in.dbf"

# The same dates as UnPack3Bytes2Date gives them, record by record.
for r in 1 2 3 4; do
  for f in BORN DIED; do
    label="dates vs UnPack3Bytes2Date, record $r $f"
    want=$("${udf[@]}" call --use "$t" --goto "$r" UnPack3Bytes2Date "$f")
    got=$("${udf[@]}" dates "$t" "$f" | sed -n "${r}p" | tr -d '\r')
    [ "$got" = "$want" ] || bad "dates gives $got, UnPack3Bytes2Date $want"
  done
done

# --- memo ---------------------------------------------------------------
expect 0 'He said "hi", then\r\nleft.' memo "$t" NOTES --record 2
expect 0 'Hello' memo "$t" notes
expect 0 '' memo "$t" NOTES --record 3
expect 0 '' memo "$t" NOTES --all -o "$tmp/o/memo.csv"
printf '1,"Hello"\r\n2,"He said ""hi"", then\r\nleft."\r\n3,""\r\n4,""\r\n' |
  cmp -s - "$tmp/o/memo.csv" || { label="memo --all"; bad "CSV differs: $(cat -A "$tmp/o/memo.csv")"; }

# --- bad input: one line naming the file, status 1, no output file --------
cp "$fx/host_dates.dbf" "$tmp/nodbv.dbf"
for cmd in "struct" "dump" "dates @ BORN -o $tmp/o/x.csv" "memo @ NOTES --all -o $tmp/o/x.csv"; do
  for file in "$tmp/missing.dbf" "$fx/host_notatable.dbf"; do
    case $file in
      *missing*) says="File not found" ;;
      *) says="not a table" ;;
    esac
    # shellcheck disable=SC2086
    set -- ${cmd/@/$file}
    [ "$1" = "$cmd" ] && set -- "$cmd" "$file"
    refuse "$file: " "$@"
    grep -qF "$says" "$tmp/err" || bad "stderr lacks '$says'"
  done
done
refuse "no field WHEN" dates "$t" BORN WHEN -o "$tmp/o/x.csv"
refuse "no field NOTE (did you mean NOTES?)" memo "$t" NOTE --all -o "$tmp/o/x.csv"
refuse "no field XX" dump "$t" --fields NAME,XX
refuse "record 5 is out of range (the table has 4 records)" dump "$t" --record 5
refuse "record 0 is out of range" memo "$t" NOTES --record 0
refuse "nodbv.DBV: cannot open the memo file: File not found" memo "$tmp/nodbv.dbf" NOTES
left=$(find "$tmp/o" -mindepth 1 -maxdepth 1 ! -name dates.csv ! -name memo.csv -printf '%f ')
[ -z "$left" ] || { label="bad input"; bad "left files behind: $left"; }

# --- faults once found: status, one line on stderr saying what ----------
python3 -c "print('? '+'dummy('*10000+')'*10000)" >"$tmp/deep.prg"
printf 'USE %s/missing.dbf\n? "still running"\n' "$tmp" >"$tmp/fails.prg"
printf '\001\033\377 x\n' >"$tmp/bytes.prg"
# A field name holding a quote, for the CSV header.
python3 - "$t" "$tmp/quote.dbf" <<'PY'
import sys
b = bytearray(open(sys.argv[1], 'rb').read())
b[32:35] = b'I"D'
open(sys.argv[2], 'wb').write(bytes(b))
PY
faults=(
  "1|stdin:1:12008: syntax error: calls nested deeper than 2000 levels|shell <$tmp/deep.prg"
  "1|$tmp: cannot run the script: Is a directory|shell $tmp"
  "1|record -1 is out of range (the table has 4 records)|dump $t --record -1"
  "1|record 4294967297 is out of range|dump $t --record 4294967297"
  "1|record 0 is out of range|memo $t NOTES --record 0"
  "2|--record takes a record number|memo $t NOTES --record 1e20"
  "1|fails.prg:1: error: DBUSEAREA|shell $tmp/fails.prg"
  "1|unknown command \\x01\\x1B\\xFF|shell $tmp/bytes.prg"
  "1|D:\\X.DBF: drive D: is not mapped; map it with --drive D=DIR|struct D:\\X.DBF"
  "1|D:\\X.DBF: drive D: is not mapped|call --use D:\\X.DBF dummy"
  "1|$tmp/missing.dbf: cannot open: File not found|call --use $tmp/missing.dbf dummy"
)
for f in "${faults[@]}"; do
  IFS='|' read -r want_status says args <<<"$f"
  label="$args"
  # On Windows a drive letter the runtime does not map is the OS's own.
  [ "$os_drives" -eq 1 ] && [[ $says == *"not mapped"* ]] && continue
  # The arguments are words split from one string.
  # shellcheck disable=SC2086
  case $args in
    *"<"*) "${udf[@]}" ${args%%<*} <"${args#*<}" >"$tmp/out" 2>"$tmp/err" ;;
    *) "${udf[@]}" $args >"$tmp/out" 2>"$tmp/err" ;;
  esac
  status=$?
  [ "$status" -eq "$want_status" ] || bad "status $status, expected $want_status"
  grep -qF -- "$says" "$tmp/err" || bad "stderr lacks '$says': $(cat -v "$tmp/err")"
  n=$(grep -vc "^Try 'udf" "$tmp/err")
  [ "$n" -eq 1 ] || bad "stderr is $n lines: $(cat -v "$tmp/err")"
done
label="a script whose command failed runs to its end"
"${udf[@]}" shell "$tmp/fails.prg" 2>/dev/null | grep -qF '"still running"' || bad "it stopped"
label="dates --header escapes a quote in a field name"
run dates "$tmp/quote.dbf" 'I"D' BORN --header
[ "$(head -n 1 "$tmp/out")" = $'"I""D","BORN"\r' ] || bad "header: $(head -n 1 "$tmp/out" | cat -v)"

# --- export-deceased ----------------------------------------------------
mkdir -p "$tmp/c"
refuse "C:\\Deceased\\Deceased.dbf: the input could not be opened: $no_folder" \
  export-deceased --drive "C=$tmp/c"
[ -z "$(ls -A "$tmp/c")" ] || bad "created $(ls -A "$tmp/c")"
mkdir -p "$tmp/c/DECEASED"
cp "$t" "$tmp/c/DECEASED/deceased.DBF"
expect 0 "37335 lines written to C:\\\\Deceased\\\\convertDeceased.txt ($tmp/c/$deceased/convertDeceased.txt)\n" \
  export-deceased --drive "C=$tmp/c"
[ "$(wc -l <"$tmp/c/DECEASED/convertDeceased.txt")" -eq 37335 ] || bad "not 37335 lines"
# An output the export cannot create or write is no success.
mv "$tmp/c/DECEASED/convertDeceased.txt" "$tmp/c/DECEASED/earlier.txt"
mkdir "$tmp/c/DECEASED/convertDeceased.txt"
refuse "C:\\Deceased\\convertDeceased.txt: the export could not create the output" \
  export-deceased --drive "C=$tmp/c"
rmdir "$tmp/c/DECEASED/convertDeceased.txt"
ln -s /dev/full "$tmp/c/DECEASED/convertDeceased.txt"
refuse "writing the output failed; it holds 0 complete lines" export-deceased --drive "C=$tmp/c"
rm "$tmp/c/DECEASED/convertDeceased.txt"
# An input that opens but fails to read (the low addresses of udf's own memory).
mv "$tmp/c/DECEASED/deceased.DBF" "$tmp/c/DECEASED/kept.DBF"
ln -s /proc/self/mem "$tmp/c/DECEASED/deceased.DBF"
refuse "reading the input failed; 37335 lines were written, but those after the failure hold no dates" \
  export-deceased --drive "C=$tmp/c"

# --- usage: status 2 and a suggestion -----------------------------------
for c in "strcut:did you mean struct?" "dump $t --recrod=2:unknown option --recrod (did you mean --record?)" \
  "dates $t:FIELD is required" "call --uze x F:unknown option --uze (did you mean --use?)"; do
  # shellcheck disable=SC2086
  set -- ${c%%:*}
  label="$*"
  run "$@"
  [ "$status" -eq 2 ] || bad "status $status, expected 2"
  grep -qF -- "${c#*:}" "$tmp/err" || bad "stderr lacks '${c#*:}': $(cat "$tmp/err")"
done
for c in "" call struct dump dates memo shell demo export-deceased; do
  # shellcheck disable=SC2086
  set -- $c --help
  label="$*"
  run "$@"
  [ "$status" -eq 0 ] && grep -q 'Example' "$tmp/out" || bad "no example in the help (status $status)"
done

# --- shell --------------------------------------------------------------
cat >"$tmp/script.prg" <<END
* a comment
use $t alias people
go bottom   && the last record
? RecNo(), FieldGet(2), UnPackDate(FieldGet(4)), Alias()
SKIP -2
? RecNo(), Deleted()
END
label="shell script"
run shell "$tmp/script.prg"
[ "$status" -eq 1 ] || bad "a syntax error should end the script with 1 (got $status)"
printf '4 "Dave    " "20471531" "PEOPLE"\n' | cmp -s - "$tmp/out" || bad "stdout: $(cat "$tmp/out")"
grep -qF "script.prg:6:12: syntax error: unknown function Deleted" "$tmp/err" ||
  bad "stderr: $(cat "$tmp/err")"

printf 'USE %s\nSELECT NOPE\nGO 2\n? RecNo(), Select()\nDISPLAY\nSET DECIMALS TO 3\nCLOSE ALL\nDISP STRU\nQUIT\n? 1\n' "$t" >"$tmp/script2.prg"
label="shell errors go on, and the script ends with 1"
run shell "$tmp/script2.prg"
[ "$status" -eq 1 ] || bad "status $status"
printf '2 1\nRecord 2 of 4\n  ID     2\n  NAME   "Bob     "\n  BORN   x"808080"\n  DIED   "   "\n  NOTES  x"1B0000000000"\n' |
  cmp -s - "$tmp/out" || bad "stdout: $(cat "$tmp/out")"
[ "$(wc -l <"$tmp/err")" -eq 2 ] && grep -q 'script2.prg:2: error: DBSELECTAREA' "$tmp/err" &&
  grep -q 'script2.prg:8: error: DBINFO' "$tmp/err" || bad "stderr: $(cat "$tmp/err")"

# Every export through a ? line gives what udf call prints: each row is
# udf call's words | the same call as an expression.
calls=(
  'UDF_Char2Hex x"00FF"|UDF_Char2Hex(x"00FF")'
  'UDF_GetReversedString "abc"|UDF_GetReversedString("abc")'
  'UDF_Hex2Dec G1|UDF_Hex2Dec("G1")'
  'UDF_Hex2Dec A|udf_hex2dec("A")'
  'UDF_GetHexaAndBits 1193046 .F.|UDF_GetHexaAndBits(1193046, .F.)'
  'UDF_GetHexaAndBits 2.0 .T.|UDF_GetHexaAndBits(2.0, .T.)'
  'UDF_GetHexaAndBits -1.75e308 .T.|UDF_GetHexaAndBits(-1.75e308, .T.)'
  '_Bytes2Date "\"00000000101111101100000010100001\""|_Bytes2Date("00000000101111101100000010100001")'
  'UnPackDate x"BEC0A1"|UnPackDate(x"BEC0A1")'
  'UNPACKDATE x"808080"|UNPACKDATE(x"808080")'
  'ATAD 0d20240315|ATAD(0d20240315)'
  'ATAD 0d00000000|ATAD(0d00000000)'
  'InsertUnderscore "  a  b "|InsertUnderscore("  a  b ")'
  'dummy 1 2 3|dummy(1, 2, 3)'
  'DUMMY|DUMMY()'
  'DBVConvertPointer x"00000000FF08"|DBVConvertPointer(x"00000000FF08")'
  'MySplitPath "C:\X\Y.TXT"|MySplitPath("C:\X\Y.TXT")'
  'UnPack3Bytes2Date DIED|UnPack3Bytes2Date("DIED")'
  'UnPack3Bytes2Date " BORN " 1|UnPack3Bytes2Date(" BORN ", 1)'
  'UNPACK3BYTES2DATE ID|UNPACK3BYTES2DATE("ID")'
  'ReadDBVFromPointer2Memo NOTES PEOPLE|ReadDBVFromPointer2Memo("NOTES", "PEOPLE")'
  '__VODLLClassInit|__VODLLClassInit()'
)
: >"$tmp/want"
printf 'USE %s ALIAS people\nGO 2\n' "$t" >"$tmp/calls.prg"
for c in "${calls[@]}"; do
  eval "set -- ${c%%|*}"
  "${udf[@]}" call --use "PEOPLE=$t" --goto 2 "$@" >>"$tmp/want" 2>&1
  printf '? %s\n' "${c#*|}" >>"$tmp/calls.prg"
done
label="shell ? lines against udf call"
run shell "$tmp/calls.prg"
[ "$status" -eq 0 ] || bad "status $status: $(cat "$tmp/err")"
diff "$tmp/want" "$tmp/out" >"$tmp/diff" || bad "differs from udf call:$(sed 's/^/\n    /' "$tmp/diff")"

# --- demo ---------------------------------------------------------------
label="demo"
run demo
[ "$status" -eq 0 ] || bad "status $status: $(cat "$tmp/err")"
[ ! -s "$tmp/err" ] || bad "stderr: $(cat "$tmp/err")"
for s in "== A table's structure" '"20240315","20240320"' "Loved the lake" '"4142"' \
  "lines written to C:\\Deceased\\convertDeceased.txt" "udf struct YOUR.dbf"; do
  grep -qF -- "$s" "$tmp/out" || bad "output lacks '$s'"
done
[ -z "$(ls -A "$TMPDIR")" ] || bad "left $(ls -A "$TMPDIR") in the temporary directory"

[ $fail -eq 0 ] && echo "udf commands: all checks passed"
exit $fail
