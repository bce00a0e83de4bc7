#!/usr/bin/env bash
# The Windows udf.exe under Wine, called like the Linux udf:
#   tools/udf-wine.sh call UDF_GetHexaAndBits 1193046 .F.
# Needs ./build.sh windows first.
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/cmake/wine-run.sh" --prefix "$root/build/windows/wine" \
  "$root/build/windows/bin/udf.exe" "$@"
