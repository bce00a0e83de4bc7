#!/usr/bin/env bash
# Fuzzes targets for a while, two at a time, then minimises each corpus back
# into fuzz/corpus/<target>. Crash inputs land in fuzz/crashes/<target>/.
#   fuzz/run.sh SECONDS [target...]   (default: every target)
# Needs `./build.sh fuzz` first. Logs: build/fuzz/logs/<target>.log
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?seconds}
shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for b in build/fuzz/bin/fuzz_*; do targets+=("${b##*/fuzz_}"); done
fi
mkdir -p build/fuzz/logs

one() {
  local t=$1 work=build/fuzz/work/$1 len=()
  mkdir -p "$work" fuzz/crashes/"$t"
  case $t in dbf_table | dbf_decode | dbv_memo | memo_file) len=(-max_len=4096) ;; esac
  build/fuzz/bin/fuzz_"$t" "$work" fuzz/corpus/"$t" -max_total_time="$seconds" -timeout=10 \
    -print_final_stats=1 -artifact_prefix=fuzz/crashes/"$t"/ "${len[@]}" >build/fuzz/logs/"$t".log 2>&1 || true
  local merged=build/fuzz/merged/$t
  rm -rf "$merged" && mkdir -p "$merged"
  build/fuzz/bin/fuzz_"$t" -merge=1 "$merged" fuzz/corpus/"$t" "$work" >>build/fuzz/logs/"$t".log 2>&1
  rm -rf fuzz/corpus/"$t" && mv "$merged" fuzz/corpus/"$t"
  rmdir fuzz/crashes/"$t" 2>/dev/null || true
}

for ((i = 0; i < ${#targets[@]}; i += 2)); do
  one "${targets[i]}" &
  [ $((i + 1)) -lt ${#targets[@]} ] && one "${targets[i + 1]}" &
  wait
done
