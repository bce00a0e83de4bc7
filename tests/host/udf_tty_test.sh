#!/usr/bin/env bash
# The interactive shell in a real terminal (tmux): the prompt, typed
# commands, line editing (Up recalls the last line), Ctrl-C dropping the
# line being typed, and the history file.
#   udf_tty_test.sh UDF TABLE
# Skips (77) where tmux is not installed.
set -u
udf=$1
table=$2
command -v tmux >/dev/null || { echo "tmux not installed: skipped"; exit 77; }
tmp=$(mktemp -d)
sock="udf-tty-$$"
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$tmp/home"

screen() { tmux -L "$sock" capture-pane -p -t udf 2>/dev/null; }
# wait_for TEXT: until the screen shows TEXT, at most 10 seconds.
wait_for() {
  for _ in $(seq 100); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "FAIL: the screen never showed '$1'; it shows:"
  screen
  exit 1
}
type_line() { tmux -L "$sock" send-keys -t udf -l "$1" && tmux -L "$sock" send-keys -t udf Enter; }

tmux -L "$sock" new-session -d -s udf -x 100 -y 30 \
  "env HOME=$tmp/home TERM=xterm $udf shell; echo udf-exited-\$?; sleep 30"
wait_for "HELP lists the commands"
type_line "USE $table"
type_line '? RecCount(), UnPackDate(x"BEC0A1")'
wait_for '4 "20160101"'
type_line 'GO 2'
# Up Up recalls the ? line: line editing and history at work.
tmux -L "$sock" send-keys -t udf Up Up Enter
type_line '? RecNo() + 1'
wait_for "syntax error at column 11"
# Ctrl-C drops the line being typed and the prompt comes back.
tmux -L "$sock" send-keys -t udf -l '? "never run"'
tmux -L "$sock" send-keys -t udf C-c
type_line '? "after Ctrl-C"'
wait_for '"after Ctrl-C"'
screen | grep -qF '"never run"' && screen | grep -F '"never run"' | grep -qv '? "never run"' &&
  { echo "FAIL: the interrupted line ran"; screen; exit 1; }
type_line 'quit'
wait_for "udf-exited-0"
[ "$(screen | grep -cF '4 "20160101"')" -eq 2 ] || { echo "FAIL: Up did not recall the ? line"; screen; exit 1; }
# libedit writes blanks in the file as \040.
grep -qF 'RecCount(),' "$tmp/home/.udf_history" ||
  { echo "FAIL: no history file"; exit 1; }
echo "udf tty: all checks passed"
