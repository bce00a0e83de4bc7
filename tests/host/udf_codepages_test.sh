#!/usr/bin/env bash
# The code page of a table's text, end to end: tables that name none (read
# as a sample of their text says), .cpg files of each spelling beside a
# table, --encoding over both, and the code pages whose converters hold
# state. Where dbfread is there, the .cpg copies are checked against it.
#   udf_codepages_test.sh FIXTURES CHECKER [EMULATOR...] UDF
set -u
fx=$1/codepages checker=$2
shift 2
udf=("$@")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

# shellcheck source=udf_expect.sh
. "$(dirname "$0")/udf_expect.sh"
# has TEXT: the last run's stdout holds TEXT.
has() { grep -qF -- "$1" "$tmp/out" || bad "stdout lacks '$1': $(cat "$tmp/out")"; }

# --- tables that name no code page: one choice, from a sample ---------------
expect 0 'CITY,COUNTRY\r\nCórdoba,Argentina\r\nAsunción,Paraguay\r\nBogotá,Colombia\r\nReykjavík,Ísland\r\nYaoundé,Cameroun\r\n' \
  export "$fx/capitals_850.dbf"
expect 0 'TOWN\r\nSão Brás do Suaçuí\r\nConceição do Pará\r\nItaú de Minas\r\n' \
  export "$fx/towns_1252.dbf" --fields TOWN
expect 0 '{"NAME":"Entre Ríos","NAME_AR":"إنتري ريوس","NAME_BN":"এন্ত্রে রিওস"}\n{"NAME":"Cairo","NAME_AR":"القاهرة","NAME_BN":"কায়রো"}\n{"NAME":"Dhaka","NAME_AR":"دكا","NAME_BN":"ঢাকা"}\n' \
  export "$fx/natural_earth_utf8.dbf" --format jsonl
for c in "capitals_850:850, from a sample of 5 records: not UTF-8; of 6 bytes past ASCII, 6 read as letters that fit their words in 850, 1 in 1252" \
  "towns_1252:1252, from a sample of 3 records: not UTF-8; of 8 bytes past ASCII, 4 read as letters that fit their words in 850, 8 in 1252" \
  "natural_earth_utf8:UTF-8, from a sample of 3 records: valid UTF-8, 41 characters past ASCII"; do
  label="struct ${c%%:*}"
  run struct "$fx/${c%%:*}.dbf"
  has "Text read as  ${c#*:}"
done
run struct --json "$fx/towns_1252.dbf"
label="struct --json towns_1252"
/usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); s=d["sample"]; assert (d["code_page"], d["code_page_from"], s["records"], s["past_ascii"], s["utf8"], s["fits_850"], s["fits_1252"]) == (1252, "sample", 3, 8, False, 4, 8), d' "$tmp/out" ||
  bad "$(cat "$tmp/out")"

# --- converters that hold state ---------------------------------------------
expect 0 '{"NAME":"שלום","N":1}\n{"NAME":"ירושלים","N":2}\n{"NAME":"ש\xd6\xb8\xd7\x81לו\xd6\xb9ם","N":3}\n' \
  export "$fx/hebrew.dbf" --format jsonl
expect 0 '{"NAME":"Αθήνα"}\n{"NAME":"Θεσσαλονίκη"}\n' export "$fx/greek_mac.dbf" --format jsonl
# Column names and Latin letters whole; 1258's combining dot below stays one.
expect 0 'ENC,NAME\r\n1258,Vi\xc3\xaa\xcc\xa3t Nam\r\n' export "$fx/encodings.dbf" --encoding 1258 --to 1
# glibc's converter has TCVN, UTF-16 and ISO-2022-JP; Windows' has not.
if [[ "${udf[-1]}" != *.exe ]]; then
  expect 0 'ENC,NAME\r\nTCVN,Việt Nam\r\n' export "$fx/encodings.dbf" --encoding TCVN --from 2 --to 2
  # A byte-order mark of the other order in record 4 does not turn record 5.
  expect 0 'Record 3 of 7\n  NAME  C  16  "של"  FFFEE905DC0520202020202020202020\n\nRecord 4 of 7\n  NAME  C  16  "של"  FEFF05E905DC20202020202020202020\n\nRecord 5 of 7\n  NAME  C  16  "של"  FFFEE905DC0520202020202020202020\n' \
    dump "$fx/encodings.dbf" --encoding UTF-16 --all --from 3 --to 5 --fields NAME --full
  expect 0 'Record 6 of 7\n  NAME  C  16  "日本"  1B2442467C4B5C1B2842202020202020\n' \
    dump "$fx/encodings.dbf" --encoding ISO-2022-JP --record 6 --fields NAME --full
fi
expect 0 'Record 7 of 7\n  NAME  C  16  "Hi 日本語"  4869202B5A65566E4C4971652D202020\n' \
  dump "$fx/encodings.dbf" --encoding UTF-7 --record 7 --fields NAME --full

# Bytes that do not decode are U+FFFD, never an empty value, and a warning
# names each field that held them.
r=$'\xef\xbf\xbd'
expect 0 "CITY,COUNTRY\r\nC${r}rdoba,Argentina\r\nAsunci${r}n,Paraguay\r\nBogot${r},Colombia\r\nReykjav${r}k,${r}sland\r\nYaound${r},Cameroun\r\n" \
  export "$fx/capitals_850.dbf" --encoding UTF-8
printf 'udf: warning: %s: %s\n' "$fx/capitals_850.dbf" \
  "5 values of CITY held bytes the code page lacks: written as U+FFFD" "$fx/capitals_850.dbf" \
  "1 value of COUNTRY held bytes the code page lacks: written as U+FFFD" >"$tmp/want"
cmp -s "$tmp/err" "$tmp/want" || bad "stderr: $(cat "$tmp/err")"

# --- .cpg files beside the table, --encoding over them ----------------------
towns='TOWN\r\nSão Brás do Suaçuí\r\nConceição do Pará\r\nItaú de Minas\r\n'
n=0
for c in "t.cpg:1252" "t.CPG:88591\r\n" "t.Cpg:ISO-8859-1 \n" "t.cpg:windows-1252\r\n" "t.CPG:CP1252\n\n" \
  "t.cpg:ANSI 1252\r\n"; do
  n=$((n + 1))
  mkdir "$tmp/cpg$n"
  cp "$fx/towns_1252.dbf" "$tmp/cpg$n/t.dbf"
  # shellcheck disable=SC2059  # the .cpg's bytes, escapes and all
  printf "${c#*:}" >"$tmp/cpg$n/${c%%:*}"
  expect 0 "$towns" export "$tmp/cpg$n/t.dbf" --fields TOWN
  run struct "$tmp/cpg$n/t.dbf"
  has "Text read as  $(printf "${c#*:}" | tr -d '\r\n' | sed 's/ *$//'), from ${c%%:*}"
done
# A .cpg that names a code page the text is not in is still obeyed.
mkdir "$tmp/cyr"
cp "$fx/capitals_850.dbf" "$tmp/cyr/t.dbf"
printf 'CP1251\r\n' >"$tmp/cyr/t.cpg"
expect 0 'CITY\r\nCўrdoba\r\n' export "$tmp/cyr/t.dbf" --fields CITY --to 1
for spelling in UTF-8 UTF8; do
  mkdir "$tmp/$spelling"
  cp "$fx/natural_earth_utf8.dbf" "$tmp/$spelling/t.dbf"
  printf '%s\n' "$spelling" >"$tmp/$spelling/T.CPG"
  expect 0 'NAME\r\nEntre Ríos\r\n' export "$tmp/$spelling/t.dbf" --fields NAME --to 1
done
printf 'UTF-8\n' >"$tmp/cpg1/t.cpg"
expect 0 "$towns" export "$tmp/cpg1/t.dbf" --fields TOWN --encoding 1252
run struct "$tmp/cpg1/t.dbf" --encoding cp1252
has "Text read as  cp1252, from --encoding"
if /usr/bin/python3 -c 'import dbfread' 2>/dev/null; then
  /usr/bin/python3 "$checker" "${udf[@]}" export '{table}' --format jsonl --deleted '{deleted}' -- "$tmp" ||
    { label="export of the .cpg copies"; bad "differs from dbfread"; }
fi

exit $fail
