#!/usr/bin/env bash
# Each part of the man page once: the literals' table and the shell's
# commands have sections of their own, which the commands point to.
#   man_once.sh UDF.1
set -u
fail=0
for heading in 'Literals, the same in udf call' 'Commands (any case'; do
  n=$(grep -c -F "$heading" "$1")
  [ "$n" = 1 ] || {
    echo "FAIL: '$heading' appears $n times in $1"
    fail=1
  }
done
exit $fail
