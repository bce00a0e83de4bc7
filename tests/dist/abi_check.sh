#!/usr/bin/env bash
# A shared library's ABI as the packages name it: its SONAME is NAME.so.ABI,
# every symbol it defines is in version node NODE, and none is a C++ name.
#   abi_check.sh LIBRARY SONAME NODE
set -u
lib=$1 soname=$2 node=$3 fail=0
got=$(readelf -d "$lib" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$got" = "$soname" ] || {
  echo "FAIL: $lib: SONAME '$got', expected '$soname'"
  fail=1
}
# nm prints NAME@@NODE; the node's own name is an absolute (A) symbol.
names=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBWRV]$/ { print $3 }')
[ -n "$names" ] || {
  echo "FAIL: $lib defines no symbols"
  fail=1
}
stray=$(grep -v "@@$node\$" <<<"$names"; grep '^_Z' <<<"$names")
[ -z "$stray" ] || {
  echo "FAIL: $lib: outside $node: $stray"
  fail=1
}
exit $fail
