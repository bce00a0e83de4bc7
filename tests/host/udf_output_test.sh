#!/usr/bin/env bash
# udf's outputs never destroy a file and never fail silently: -o on a
# device, a FIFO, links, a mode-600 file, the input itself, standard output;
# a run ended by a signal leaves no temporary file; a lost write is status 1.
#   udf_output_test.sh FIXTURES UDF [PRELOAD]
# With PRELOAD (a library that refuses unnamed files), the same checks of
# the named temporary file that stands in for one.
set -u
fx=$1
udf=$2
preload=${3:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if [ -n "$preload" ]; then
  cat >"$tmp/udf" <<EOF
#!/bin/sh
export LD_PRELOAD='$preload'
export ASAN_OPTIONS="\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}verify_asan_link_order=0"
exec '$udf' "\$@"
EOF
  chmod +x "$tmp/udf"
  udf=$tmp/udf
fi
fail=0
bad() {
  printf 'FAIL: %s\n  %s\n' "$label" "$1"
  fail=1
}
cp "$fx/host_dates.dbf" "$tmp/t.dbf"
cp "$fx/host_dates.dbv" "$tmp/t.dbv"
t=$tmp/t.dbf
"$udf" dates "$t" BORN DIED >"$tmp/dates.want"
"$udf" memo "$t" NOTES --all >"$tmp/memo.want"

# Each command that writes -o, with the output it gives.
writers=("dates:dates $t BORN DIED" "memo:memo $t NOTES --all")

# fresh: a scratch directory holding only old.txt ("old").
fresh() {
  rm -rf "$tmp/d" && mkdir "$tmp/d" && printf old >"$tmp/d/old.txt"
}
# runs CMD... -o OUT: status, stderr.
write_to() {
  local out=$1
  shift
  local args
  read -ra args <<<"$*"
  "$udf" "${args[@]}" -o "$out" >"$tmp/stdout" 2>"$tmp/err"
  status=$?
}
# Only the names given are in the scratch directory: no temporary left.
only() {
  local got want
  got=$(find "$tmp/d" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' ')
  want=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
  [ "$got" = "$want" ] || bad "the directory holds '$got', expected '$want'"
}
ok_run() { [ "$status" -eq 0 ] || bad "status $status: $(cat "$tmp/err")"; }
refused() {
  [ "$status" -eq 1 ] || bad "status $status, expected 1"
  [ "$(wc -l <"$tmp/err")" -eq 1 ] && grep -qF -- "$1" "$tmp/err" || bad "stderr: $(cat "$tmp/err")"
}

for w in "${writers[@]}"; do
  name=${w%%:*}
  cmd=${w#*:}
  want=$tmp/$name.want

  label="$name -o a new file"
  fresh
  write_to "$tmp/d/out.csv" "$cmd"
  ok_run
  cmp -s "$want" "$tmp/d/out.csv" || bad "contents differ"
  only old.txt out.csv

  label="$name -o a mode-600 file keeps its mode"
  fresh
  printf x >"$tmp/d/out.csv" && chmod 600 "$tmp/d/out.csv"
  write_to "$tmp/d/out.csv" "$cmd"
  ok_run
  [ "$(stat -c %a "$tmp/d/out.csv")" = 600 ] || bad "mode $(stat -c %a "$tmp/d/out.csv")"
  cmp -s "$want" "$tmp/d/out.csv" || bad "contents differ"

  label="$name -o a symlink: its target is replaced, the link stays"
  fresh
  ln -s old.txt "$tmp/d/link"
  write_to "$tmp/d/link" "$cmd"
  ok_run
  [ -L "$tmp/d/link" ] || bad "the link was replaced"
  cmp -s "$want" "$tmp/d/old.txt" || bad "the target does not hold the output"
  only old.txt link

  label="$name -o a dangling symlink: the target is made"
  fresh
  ln -s new.csv "$tmp/d/link"
  write_to "$tmp/d/link" "$cmd"
  ok_run
  [ -L "$tmp/d/link" ] && cmp -s "$want" "$tmp/d/new.csv" || bad "link or target wrong"

  label="$name -o a hard link: this name gets the output, the other keeps the old"
  fresh
  ln "$tmp/d/old.txt" "$tmp/d/other.txt"
  write_to "$tmp/d/old.txt" "$cmd"
  ok_run
  cmp -s "$want" "$tmp/d/old.txt" || bad "the named file does not hold the output"
  [ "$(cat "$tmp/d/other.txt")" = old ] || bad "the other name changed"

  label="$name -o a FIFO is written through"
  fresh
  mkfifo "$tmp/d/fifo"
  cat "$tmp/d/fifo" >"$tmp/fifo.got" &
  write_to "$tmp/d/fifo" "$cmd"
  wait
  ok_run
  [ -p "$tmp/d/fifo" ] || bad "the FIFO was replaced"
  cmp -s "$want" "$tmp/fifo.got" || bad "the reader got other bytes"
  only old.txt fifo

  label="$name -o a character device is written through"
  fresh
  if [ "$(id -u)" -eq 0 ] && mknod "$tmp/d/null" c 1 3 2>/dev/null; then
    write_to "$tmp/d/null" "$cmd"
    ok_run
    [ -c "$tmp/d/null" ] || bad "the device was replaced"
    only old.txt null
  else
    echo "skipped: $label (mknod needs root)"
  fi

  label="$name -o - is standard output"
  fresh
  (cd "$tmp/d" && "$udf" $cmd -o - >"$tmp/stdout" 2>"$tmp/err")
  status=$?
  ok_run
  cmp -s "$want" "$tmp/stdout" || bad "stdout differs"
  only old.txt

  for input in "$t" "link:$t" "hard:$t" "t.dbv"; do
    label="$name -o its input ($input) is refused, nothing written"
    fresh
    cp "$t" "$tmp/before"
    case $input in
      link:*) ln -s "$t" "$tmp/d/in" && out=$tmp/d/in ;;
      hard:*) ln "$t" "$tmp/d/in" && out=$tmp/d/in ;;
      t.dbv) out=$tmp/t.dbv ;;
      *) out=$t ;;
    esac
    [ "$name" = dates ] && [ "$input" = t.dbv ] && continue
    write_to "$out" "$cmd"
    refused "is an input of this command"
    cmp -s "$tmp/before" "$t" || bad "the table changed"
    cmp -s "$fx/host_dates.dbv" "$tmp/t.dbv" || bad "the memo file changed"
  done

  label="$name -o a directory is refused"
  fresh
  write_to "$tmp/d" "$cmd"
  refused "$tmp/d: is a directory"

  label="$name -o /dev/full: status 1, one line naming it"
  write_to /dev/full "$cmd"
  refused "/dev/full: cannot write: Disk full"

  label="$name to a full standard output"
  # shellcheck disable=SC2086
  "$udf" $cmd >/dev/full 2>"$tmp/err"
  status=$?
  refused "standard output: cannot write: Disk full"
done

# Root replaces a file of another owner and keeps the owner.
label="the owner of a replaced file stays"
if [ "$(id -u)" -eq 0 ]; then
  fresh
  chown 65534:65534 "$tmp/d/old.txt"
  write_to "$tmp/d/old.txt" "dates $t BORN"
  ok_run
  [ "$(stat -c %u:%g "$tmp/d/old.txt")" = 65534:65534 ] || bad "owner $(stat -c %u:%g "$tmp/d/old.txt")"
else
  echo "skipped: $label (needs root)"
fi

# Another user may replace only what a redirect of theirs could write:
# not a read-only file, nor one that is not theirs.
label="an unprivileged user"
if [ -z "$preload" ] && [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  # Somewhere the user can reach: udf, its runtime beside it, the table.
  u=$tmp/u
  mkdir -p "$u/bin" "$u/d"
  cp "$udf" "$(dirname "$udf")"/libudfrt.so* "$u/bin/" 2>/dev/null
  cp "$t" "$u/t.dbf"
  chmod 755 "$tmp" "$u" "$u/bin"
  chown 65534:65534 "$u/d"
  as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$u/bin/$(basename "$udf")" "$@"; }
  printf old >"$u/d/ro.csv" && chown 65534:65534 "$u/d/ro.csv" && chmod 444 "$u/d/ro.csv"
  printf old >"$u/d/root.csv" && chmod 666 "$u/d/root.csv"
  printf old >"$u/d/mine.csv" && chown 65534:65534 "$u/d/mine.csv" && chmod 640 "$u/d/mine.csv"
  for f in ro.csv root.csv; do
    label="an unprivileged user's -o $f is refused, the file untouched"
    as_nobody export "$u/t.dbf" -o "$u/d/$f" >"$tmp/stdout" 2>"$tmp/err"
    status=$?
    [ "$status" -eq 1 ] || bad "status $status: $(cat "$tmp/err")"
    [ "$(cat "$u/d/$f")" = old ] || bad "the file was replaced"
    grep -q "$f" "$tmp/err" || bad "stderr does not name it: $(cat "$tmp/err")"
  done
  [ "$(stat -c %u "$u/d/root.csv")" = 0 ] || bad "root.csv changed owner"
  label="an unprivileged user's -o of their own file replaces it, mode kept"
  as_nobody export "$u/t.dbf" -o "$u/d/mine.csv" 2>"$tmp/err" || bad "status $?: $(cat "$tmp/err")"
  [ "$(stat -c %a:%u "$u/d/mine.csv")" = 640:65534 ] || bad "$(stat -c %a:%u "$u/d/mine.csv")"
  [ "$(cat "$u/d/mine.csv")" != old ] || bad "not replaced"
  [ "$(find "$u/d" -mindepth 1 | wc -l)" -eq 3 ] || bad "left behind: $(ls -A "$u/d")"
else
  echo "skipped: $label (needs root and setpriv)"
fi

# The names of standard output are standard output: written in place, so
# a >> redirect appends and a pipe takes it.
"$udf" export "$t" >"$tmp/export.want"
for name in /dev/stdout /dev/fd/1; do
  label="-o $name after >> appends"
  printf 'first\n' >"$tmp/app.txt"
  "$udf" export "$t" -o "$name" >>"$tmp/app.txt" 2>"$tmp/err" || bad "status $?: $(cat "$tmp/err")"
  { printf 'first\n'; cat "$tmp/export.want"; } | cmp -s - "$tmp/app.txt" || bad "app.txt: $(head -c 200 "$tmp/app.txt")"
  label="-o $name into a pipe"
  "$udf" export "$t" -o "$name" 2>"$tmp/err" | cmp -s - "$tmp/export.want" || bad "differs: $(cat "$tmp/err")"
done

# Every command that prints: output lost on a full disk is status 1.
for args in "struct $t" "dump $t --all" "call UDF_Char2Hex x00FF" "dates $t BORN" \
  "memo $t NOTES"; do
  label="udf $args >/dev/full"
  # shellcheck disable=SC2086
  "$udf" $args >/dev/full 2>"$tmp/err"
  status=$?
  refused "standard output: cannot write"
done

# A signal mid-run: a table large enough to take a while, the old output
# intact after, and nothing else in the directory.
python3 - "$t" "$tmp/big.dbf" <<'PY'
import struct, sys
src = open(sys.argv[1], 'rb').read()
hs, rs = struct.unpack('<HH', src[8:12])
n = 30000
head = bytearray(src[:hs]); head[4:8] = struct.pack('<I', n)
open(sys.argv[2], 'wb').write(bytes(head) + src[hs + rs:hs + 2 * rs] * n + b'\x1a')
PY
cp "$tmp/t.dbv" "$tmp/big.dbv"
# Job control, so that the background run does not start with SIGINT ignored.
set -m
# Whether process $1 has a file in the scratch directory open.
has_output_open() {
  local fd
  for fd in /proc/"$1"/fd/*; do
    [[ $(readlink "$fd" 2>/dev/null) == "$tmp/d/"* ]] && return 0
  done
  return 1
}
for sig in INT TERM HUP KILL; do
  label="memo --all ended by SIG$sig"
  fresh
  "$udf" memo "$tmp/big.dbf" NOTES --all -o "$tmp/d/old.txt" 2>/dev/null &
  pid=$!
  # Until the output is open: a file of the process in the directory.
  for _ in $(seq 200); do
    has_output_open "$pid" && break
    sleep 0.02
  done
  has_output_open "$pid" || bad "the output never opened"
  kill -"$sig" "$pid"
  wait "$pid"
  status=$?
  [ "$status" -gt 128 ] || bad "status $status: the run was not ended by the signal"
  [ "$(cat "$tmp/d/old.txt")" = old ] || bad "the old output changed"
  if [ -n "$preload" ] && [ $sig = KILL ]; then
    # No handler runs: the named temporary stays (and shows it was used).
    compgen -G "$tmp/d/.old.txt.udf-*" >/dev/null || bad "no named temporary file was used"
    rm -f "$tmp"/d/.old.txt.udf-*
  fi
  only old.txt
done
set +m

[ $fail -eq 0 ] && echo "udf outputs: all checks passed"
exit $fail
