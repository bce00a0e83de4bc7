#!/usr/bin/env bash
# Runs every test program of a build under valgrind; any leak or error fails.
# Whole-range property checks are pure arithmetic that the sanitizer run
# covers; under valgrind they would take minutes. Tests that replace
# operator new to refuse memory are left to the other runs too: valgrind
# puts its own operator new in place of every other. valgrind.supp holds
# what is the loader's, not ours.
set -euo pipefail
bin=${1:-build/dev/bin}
status=0
passed=0
failed=0
for t in "$bin"/*_test; do
  [ -x "$t" ] || continue
  if valgrind -q --leak-check=full --errors-for-leak-kinds=definite,indirect \
      --suppressions="$(dirname "$0")/valgrind.supp" --error-exitcode=1 --trace-children=no "$t" --gtest_brief=1 \
      --gtest_filter="-*OverAllValues*:*WhereMemoryIsShort*" >"$t.valgrind.log" 2>&1; then
    echo "valgrind clean: $(basename "$t")"
    passed=$((passed + 1))
  else
    echo "valgrind FAILED: $(basename "$t") (see $t.valgrind.log)"
    tail -n 30 "$t.valgrind.log"
    status=1
    failed=$((failed + 1))
  fi
done
echo "valgrind: $passed passed, $failed failed"
exit $status
