#!/usr/bin/env bash
# udf's outputs byte for byte: every command on every shipped table in every
# format, the help, the man page and the error paths. Each case runs from the
# top of a copy of the shipped tables; its exit status, stdout and stderr are
# held against expected/NAME (the scratch directory written as @TMP@).
#   run.sh [--update] SOURCE_DIR UDF MAN_PAGE
# --update writes expected/ instead: for a change that means to alter output.
set -u
update=0
if [ "${1:-}" = --update ]; then
  update=1
  shift
fi
src=$1
udf=$(realpath "$2")
man=$3
here=$(cd "$(dirname "$0")" && pwd)
expected=$here/expected
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin" "$tmp/tree/tests" "$tmp/home" "$tmp/tmpdir" "$tmp/got"
cp -r "$src/tests/fixtures" "$tmp/tree/tests/"
ln -s "$udf" "$tmp/bin/udf"
fail=0
count=0

# The scratch directory, and the demo's own directory's random suffix.
scrub() { sed "s|$tmp|@TMP@|g; s|udf-demo-[A-Za-z0-9]\{6\}|udf-demo-XXXXXX|g"; }

# golden NAME COMMAND_LINE: runs the line with bash in the tree's copy.
golden() {
  local name=$1 line=$2 got=$tmp/got/$1
  count=$((count + 1))
  (cd "$tmp/tree" && HOME=$tmp/home TMPDIR=$tmp/tmpdir PATH="$tmp/bin:$PATH" COLUMNS=80 \
    bash -c "$line" >"$tmp/out" 2>"$tmp/err" </dev/null)
  local status=$?
  {
    printf '$ %s\nstatus %d\n--- stdout\n' "$line" "$status"
    scrub <"$tmp/out"
    printf '\n--- stderr\n'
    scrub <"$tmp/err"
  } >"$got"
  if [ $status -eq 127 ]; then
    printf 'FAIL: %s: the command was not found\n' "$name"
    fail=1
  elif [ $update -eq 1 ]; then
    cp "$got" "$expected/$name"
  elif ! cmp -s "$got" "$expected/$name"; then
    printf 'FAIL: %s\n' "$name"
    diff "$expected/$name" "$got" 2>&1 | head -20 | sed 's/^/    /'
    fail=1
  fi
}

[ $update -eq 0 ] || { rm -rf "$expected" && mkdir -p "$expected"; }

# Every command on every table, in every format.
for path in "$src"/tests/fixtures/*.dbf; do
  t=${path##*/}
  f=tests/fixtures/$t
  n=${t%.dbf}
  golden "struct.$n" "udf struct $f"
  golden "struct-json.$n" "udf struct $f --json"
  golden "dump.$n" "udf dump $f --all --full"
  golden "dump-bits.$n" "udf dump $f --all --full --bits"
  for format in csv jsonl json; do
    golden "export-$format.$n" "udf export $f --format $format"
  done
  golden "export-all.$n" "udf export $f --format jsonl --deleted all --recno"
  golden "export-raw.$n" "udf export $f --raw"
  golden "export-only.$n" "udf export $f --deleted only --from 2 --to 3"
done

# The cases one by one: name, then the command line.
while IFS='|' read -r name line; do
  [ -z "$name" ] || [ "${name:0:1}" = "#" ] && continue
  golden "$(echo "$name" | xargs)" "$(echo "$line" | sed 's/^ *//')"
done <"$here/cases.txt"

# The man page as built.
count=$((count + 1))
if [ $update -eq 1 ]; then
  cp "$man" "$expected/man.udf.1"
elif ! cmp -s "$man" "$expected/man.udf.1"; then
  echo "FAIL: man page"
  diff "$expected/man.udf.1" "$man" | head -20 | sed 's/^/    /'
  fail=1
fi

# Every expected file has its case.
for e in "$expected"/*; do
  n=${e##*/}
  [ "$n" = man.udf.1 ] || [ -e "$tmp/got/$n" ] || { echo "FAIL: $n is expected but no case makes it"; fail=1; }
done

[ $fail -eq 0 ] && echo "golden: $count outputs as expected"
exit $fail
