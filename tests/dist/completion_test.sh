#!/usr/bin/env bash
# The bash completion of udf against the udf it completes for: each line a
# person might have typed, and what Tab must offer there.
#   completion_test.sh COMPLETION_SCRIPT FIXTURES UDF
set -u
completion=$1 fx=$2 udf=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
cp "$fx/host_dates.dbf" t.dbf
cp "$fx/host_dates.dbf" T2.DBF
touch notes.txt
mkdir sub
# shellcheck source=/dev/null
source "$completion"
fail=0

# offers LINE WANT [BASH_WORD]: Tab at the end of "udf LINE" offers exactly
# WANT (sorted, space-separated). BASH_WORD is bash's own current word when
# it splits the last one further (at = or :).
offers() {
  local line="$udf $1" want=$2 got
  COMP_LINE=$line
  COMP_POINT=${#line}
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  [ $# -lt 3 ] || COMP_WORDS[COMP_CWORD]=$3
  _udf
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' ')
  [ "$got" = "$want" ] || {
    printf 'FAIL: udf %s<Tab>\n  offered: %s\n  expected: %s\n' "$1" "$got" "$want"
    fail=1
  }
}

offers "d" "dates demo dump"
offers "--v" "--version"
offers "dat" "dates"
offers "dates --o" "--output"
offers "dates --he" "--header --help --help-all"
offers "dates " "T2.DBF sub t.dbf"
offers "dates t" "t.dbf"
offers "dates t.dbf " "BORN DIED ID NAME NOTES"
offers "dates t.dbf B" "BORN"
offers "dates t.dbf BORN D" "DIED"
offers "dates --header t.dbf N" "NAME NOTES"
offers "dates -o " "T2.DBF notes.txt sub t.dbf"
offers "dates -o out.csv T2.DBF I" "ID"
offers "dump t.dbf --fields NAME,B" "NAME,BORN"
offers "dump --record 2 " "T2.DBF sub t.dbf"
offers "struct t.dbf " ""
offers "call --use " "T2.DBF sub t.dbf"
offers "shell n" "notes.txt"
offers "demo " ""
# Values of a fixed set, and the functions udf call knows.
offers "export t.dbf --format j" "json jsonl"
offers "export --deleted " "all only skip"
offers "dates t.dbf BORN --deleted o" "only"
offers "call UnP" "UnPack3Bytes2Date UnPackDate"
offers "call --use t.dbf UDF_H" "UDF_Hex2Dec"
offers "call UnPackDate " ""
offers "struct --drive C=s" "sub" "s"
offers "struct --drive C=s" "C=sub"
offers "nosuchcommand " ""

exit $fail
