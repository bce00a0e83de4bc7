#!/usr/bin/env bash
# The RUNPATH of each binary given names only absolute folders or ones
# relative to $ORIGIN: an empty or relative entry makes the loader look in
# the current directory, where anyone may have left a library.
set -uo pipefail
status=0
for f in "$@"; do
  runpath=$(readelf -d "$f" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [ -n "$runpath" ] || continue
  # The colon after keeps a trailing empty entry, which read -a would drop.
  IFS=: read -r -a entries <<<"$runpath:"
  for e in "${entries[@]}"; do
    case "$e" in
      /* | '$ORIGIN' | '$ORIGIN/'*) ;;
      *) echo "FAIL: $f: RUNPATH [$runpath] has the entry '$e'"; status=1 ;;
    esac
  done
done
[ $status -eq 0 ] && echo "ok: $# binaries"
exit $status
