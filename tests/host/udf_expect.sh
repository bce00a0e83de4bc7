# The checks the udf end-to-end scripts share; they set udf (the command
# that runs udf), tmp (a scratch directory) and fail, then source this.
# shellcheck shell=bash disable=SC2154,SC2034  # udf, tmp and fail are theirs

# run ARGS...: status, and stdout and stderr in files.
run() {
  "${udf[@]}" "$@" >"$tmp/out" 2>"$tmp/err"
  status=$?
}
bad() {
  printf 'FAIL: udf %s\n  %s\n' "$label" "$1"
  fail=1
}
# expect STATUS EXPECTED_STDOUT (printf format) ARGS...
expect() {
  local want_status=$1 want=$2
  shift 2
  label="$*"
  run "$@"
  # shellcheck disable=SC2059  # the expected text is a format, as documented
  printf "$want" >"$tmp/want"
  [ "$status" -eq "$want_status" ] || bad "status $status, expected $want_status; stderr: $(cat "$tmp/err")"
  cmp -s "$tmp/out" "$tmp/want" || bad "stdout differs:$(diff "$tmp/want" "$tmp/out" | sed 's/^/\n    /')"
}
# fields TABLE: "NAME TYPE WIDTH DEC" lines of udf struct.
fields() {
  "${udf[@]}" struct "$1" | awk 'listing && NF { print $1, $2, $3, $4 } /^Field +Type/ { listing = 1 }'
}
# is WANT GOT: the label's check.
is() { [ "$1" = "$2" ] || bad "expected:
$1
got:
$2"; }
# refused STATUS TEXT ARGS...: the status, the message, and no file made
# in "$tmp/r" (emptied first).
refused() {
  local want_status=$1 text=$2
  shift 2
  label="$*"
  rm -rf "$tmp/r" && mkdir "$tmp/r"
  run "$@"
  [ "$status" -eq "$want_status" ] || bad "status $status, expected $want_status"
  grep -qF -- "$text" "$tmp/err" || bad "stderr: $(cat "$tmp/err")"
  [ -z "$(ls -A "$tmp/r")" ] || bad "left $(ls -A "$tmp/r")"
}
