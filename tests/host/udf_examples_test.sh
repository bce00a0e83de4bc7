#!/usr/bin/env bash
# Every example in udf's help, its man page and the README runs as written,
# from the top of a copy of the source tree's shipped tables.
#   udf_examples_test.sh SOURCE_DIR UDF MAN_PAGE
set -u
src=$1
udf=$2
man=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin" "$tmp/tree/tests" "$tmp/home"
cp -r "$src/tests/fixtures" "$tmp/tree/tests/"
ln -s "$udf" "$tmp/bin/udf"
fail=0

{
  for c in "" $("$udf" --help | sed -n 's/^  \([a-z-]*\)  .*/\1/p'); do
    # shellcheck disable=SC2086
    "$udf" $c --help | grep -E '^  (udf|printf) '
  done
  sed -n '/^\.SH EXAMPLES/,$p' "$man" | grep -E '^(udf|printf) ' | sed 's/\\-/-/g; s/\\e/\\/g'
  sed -n 's|^build/dev/bin/udf |udf |p' "$src/README.md"
} | sed 's/^ *//' | sort -u >"$tmp/examples"

[ "$(wc -l <"$tmp/examples")" -ge 15 ] || { echo "FAIL: only $(wc -l <"$tmp/examples") examples found"; fail=1; }
while IFS= read -r line; do
  (cd "$tmp/tree" && HOME=$tmp/home PATH="$tmp/bin:$PATH" bash -c "set -o pipefail; $line" \
    >"$tmp/out" 2>"$tmp/err" </dev/null)
  status=$?
  if [ "$status" -ne 0 ]; then
    printf 'FAIL: %s\n  status %s: %s\n' "$line" "$status" "$(head -c 300 "$tmp/err")"
    fail=1
  fi
done <"$tmp/examples"
[ $fail -eq 0 ] && echo "udf examples: $(wc -l <"$tmp/examples") ran"
exit $fail
