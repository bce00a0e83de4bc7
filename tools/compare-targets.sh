#!/usr/bin/env bash
# The Windows build must print what the Linux build prints, byte for byte:
# udf (build/dev) and udf.exe under Wine on the same calls, and on the demo,
# whose scratch folder alone differs (/tmp/... on Linux, C:\users\...\Temp\...
# on Windows) and is written as $DEMO on both sides.
#   tools/compare-targets.sh [windows | windows-x64]   the Windows build to run
set -euo pipefail
cd "$(dirname "$0")/.."
export UDF_WINDOWS_BUILD=${1:-windows}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"; tools/udf-wine.sh --stop' EXIT
t=tests/fixtures/host_dates.dbf

calls=(
  'UDF_GetHexaAndBits 1193046 .F.'
  'UDF_GetHexaAndBits 1193046 .T.'
  'UDF_GetHexaAndBits 2.0 .T.'
  'UDF_GetHexaAndBits -1.75e308 .F.'
  'UDF_GetHexaAndBits "AB" .T.'
  'UDF_Char2Hex x"00FF"'
  'UDF_GetReversedString "abc"'
  'UDF_Hex2Dec G1'
  '_Bytes2Date "\"00000000101111101100000010100001\""'
  'UnPackDate x"BEC0A1"'
  'ATAD 0d20240315'
  'InsertUnderscore "  a  b "'
  'dummy 1 2 3'
  'DBVConvertPointer x"00000000FF08"'
  'MySplitPath "C:\X\Y.TXT"'
  "--use $t --goto 2 UnPack3Bytes2Date DIED"
  "--use $t --goto 2 ReadDBVFromPointer2Memo NOTES"
  '__VODLLClassInit'
)

# with UDF...: each call's line and output, then the demo's.
outputs() {
  local c
  for c in "${calls[@]}"; do
    printf '$ udf call %s\n' "$c"
    local -a args
    eval "args=($c)"
    "${udf[@]}" call "${args[@]}" 2>&1 || echo "(status $?)"
  done
  "${udf[@]}" demo | perl -pe '
    $d = $1 if /made in \$DEMO = (\S+)/;
    s/\Q$d\E/\$DEMO/g if defined $d;
    s{(\$DEMO\S*)}{ (my $p = $1) =~ tr|\\\\|/|; $p }ge;'
}

udf=(build/dev/bin/udf)
outputs >"$tmp/linux"
udf=(tools/udf-wine.sh)
outputs >"$tmp/windows"
if ! diff -u --label linux --label windows "$tmp/linux" "$tmp/windows"; then
  echo "compare-targets: udf.exe under Wine prints otherwise than udf on Linux" >&2
  exit 1
fi
echo "compare-targets: the same output from udf and $UDF_WINDOWS_BUILD's udf.exe (${#calls[@]} calls and the demo)"
