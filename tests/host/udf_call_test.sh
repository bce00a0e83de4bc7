#!/usr/bin/env bash
# udf call end to end: each line is the arguments and the exact output.
# Usage: udf_call_test.sh [EMULATOR...] UDF
set -u
udf=("$@")
fail=0
check() {
  local expected=$1
  shift
  local got
  got=$("${udf[@]}" call "$@" 2>&1)
  if [ "$got" != "$expected" ]; then
    printf 'FAIL: udf call %s\n  expected: %s\n  got:      %s\n' "$*" "$expected" "$got"
    fail=1
  fi
}
check '"00FF"' UDF_Char2Hex 'x"00FF"'
check '-15' UDF_Hex2Dec '"G1"'
check '"a__b"' InsertUnderscore '"  a  b "'
check '1' dummy 1 2 3
check '1' DUMMY
check '"cba"' UDF_GetReversedString '"abc"'
# Typed in a shell, the quotes are gone: bare words are strings, x00FF bytes.
check '"00FF"' UDF_Char2Hex x00FF
check '-15' UDF_Hex2Dec G1
check '"a__b"' InsertUnderscore '  a  b '
# One rule for every word: a number's or a date's form makes a number or a
# date, anything else is a string.
check '10' UDF_Hex2Dec 0A
check '1' dummy 1E5

# Usage errors: status 2 and a message that says what is accepted.
"${udf[@]}" call NoSuchFunction >/dev/null 2>&1
[ $? -eq 2 ] || { echo "FAIL: unknown function should exit 2"; fail=1; }
msg=$("${udf[@]}" call dumy 2>&1)
case "$msg" in *"did you mean dummy"*) ;; *) echo "FAIL: no suggestion: $msg"; fail=1 ;; esac
# A runtime error is status 1, with the result it gave still printed.
got=$("${udf[@]}" call --goto 2 UnPack3Bytes2Date DIED 2>/dev/null)
status=$?
[ $status -eq 1 ] && [ "$got" = '""' ] || {
  echo "FAIL: a runtime error: status $status, result '$got'"
  fail=1
}
# A library without the function (the runtime beside udf, on Linux): the
# library's fault, status 1, not a usage error.
lib=$(dirname "${udf[-1]}")/libudfrt.so
if [ -e "$lib" ]; then
  msg=$("${udf[@]}" call --lib "$lib" UDF_Hex2Dec 0A 2>&1)
  status=$?
  case "$status:$msg" in 1:*"the library lacks UDF_Hex2Dec"*) ;;
    *) echo "FAIL: a library without the function: $status: $msg"; fail=1 ;; esac
fi
# An option before the command: the order to type instead.
msg=$("${udf[@]}" --lib x call UDF_Hex2Dec 0A 2>&1)
status=$?
case "$status:$msg" in 2:*"options go after the command: udf call --lib"*) ;;
  *) echo "FAIL: an option before the command: $status: $msg"; fail=1 ;; esac
for bad in 'x"ABC"' 0d20240230 0d20241301 '"open'; do
  "${udf[@]}" call UDF_Char2Hex "$bad" >/dev/null 2>&1
  [ $? -eq 2 ] || { echo "FAIL: bad literal $bad should exit 2"; fail=1; }
done
raw=$("${udf[@]}" call --raw UDF_Char2Hex '"A"')
[ "$raw" = "41" ] || { echo "FAIL: --raw gave '$raw'"; fail=1; }

exit $fail
