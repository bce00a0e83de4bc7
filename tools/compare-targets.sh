#!/usr/bin/env bash
# The Windows build must print what the Linux build prints, byte for byte:
# the demo run with udf (build/dev) and with udf.exe under Wine (build/windows).
set -euo pipefail
cd "$(dirname "$0")/.."
linux=$(mktemp)
windows=$(mktemp)
trap 'rm -f "$linux" "$windows"; cmake/wine-run.sh --prefix build/windows/wine --stop' EXIT
bash tools/demo.sh build/dev/bin/udf >"$linux"
bash tools/demo.sh tools/udf-wine.sh >"$windows"
if ! diff -u --label linux --label windows "$linux" "$windows"; then
  echo "compare-targets: udf.exe under Wine prints otherwise than udf on Linux" >&2
  exit 1
fi
echo "compare-targets: the same output on both targets ($(grep -c '^\$ udf' "$linux") calls)"
