#!/usr/bin/env bash
# One entry point for a fresh machine: installs what is missing, builds, runs.
#   ./build.sh demo    build, then `udf demo`: the functions on a sample table
#   ./build.sh test    build and run every test
#   ./build.sh bench   optimised build, then the benchmarks
#   ./build.sh asan    every test under AddressSanitizer and UBSan
#   ./build.sh valgrind  the test programs of the dev build under valgrind
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev binutils
          libcli11-dev libedit-dev help2man tmux)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
}

jobs=$(nproc 2>/dev/null || echo 2)

case "${1:-}" in
  demo)
    install_missing
    cmake --preset dev >/dev/null
    cmake --build --preset dev -j "$jobs"
    build/dev/bin/udf demo
    ;;
  test)
    install_missing
    cmake --preset dev
    cmake --build --preset dev -j "$jobs"
    ctest --preset dev -j "$jobs"
    ;;
  bench)
    install_missing
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$jobs"
    for b in build/release/bin/*_bench; do "$b" --benchmark_counters_tabular=true; done
    ;;
  asan)
    install_missing
    cmake --preset asan >/dev/null
    cmake --build --preset asan -j "$jobs"
    ctest --preset asan -j "$jobs"
    ;;
  valgrind)
    packages+=(valgrind)
    install_missing
    cmake --preset dev >/dev/null
    cmake --build --preset dev -j "$jobs"
    bash tools/valgrind.sh build/dev/bin
    ;;
  *)
    echo "usage: ./build.sh demo | test | bench | asan | valgrind" >&2
    exit 2
    ;;
esac
