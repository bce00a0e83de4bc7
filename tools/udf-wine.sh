#!/usr/bin/env bash
# The Windows udf.exe under Wine, called like the Linux udf:
#   tools/udf-wine.sh call UDF_GetHexaAndBits 1193046 .F.
# Needs ./build.sh windows first; UDF_WINDOWS_BUILD=windows-x64 runs the
# 64-bit build (./build.sh windows-x64) instead. `tools/udf-wine.sh --stop`
# stops that build's wineserver.
root=$(cd "$(dirname "$0")/.." && pwd)
build=${UDF_WINDOWS_BUILD:-windows}
case "$build" in
  windows) arch=win32 ;;
  windows-x64) arch=win64 ;;
  *)
    echo "udf-wine: UDF_WINDOWS_BUILD is windows or windows-x64, not '$build'" >&2
    exit 2
    ;;
esac
wine=("$root/cmake/wine-run.sh" --arch "$arch" --prefix "$root/build/$build/wine")
[ "${1:-}" = --stop ] && exec "${wine[@]}" --stop
exec "${wine[@]}" "$root/build/$build/bin/udf.exe" "$@"
