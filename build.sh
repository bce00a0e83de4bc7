#!/usr/bin/env bash
# One entry point for a fresh machine: installs what is missing, builds, runs.
#   ./build.sh demo    build, then `udf demo`: the functions on a sample table
#   ./build.sh test    build and run every test
#   ./build.sh bench   optimised build, then the benchmarks
#   ./build.sh db-bench  optimised udf, then bench/db_bench.sh alone
#   ./build.sh asan    every test under AddressSanitizer and UBSan
#   ./build.sh valgrind  the test programs of the dev build under valgrind
#   ./build.sh windows   the 32-bit Windows DLL, cross-built and checked on disk;
#                        every test under 32-bit Wine where this machine runs
#                        32-bit programs (see tools/wine32-probe.sh)
#   ./build.sh windows-x64  the 64-bit Windows DLL; every test under 64-bit Wine
#   ./build.sh fuzz    the libFuzzer targets (clang 14); replays fuzz/corpus and fuzz/crashes
#   ./build.sh package   the .debs (release build, tested; lintian) and a .zip for each Windows preset
#   ./build.sh lint    shellcheck on every script, clang-format's check on every C and C++ file
set -euo pipefail
cd "$(dirname "$0")"

# python3-dbfread: the check of udf export against Python's dbfread; it,
# python3-dbf and gdal-bin's ogr2ogr (below) read what udf copy and udf
# import write.
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev binutils
          libcli11-dev libedit-dev tmux python3-dbfread python3-dbf)
# The Python module (python/): its headers (pybind11 does not pull in
# python3-dev) and pytest suite, Dask for to_dask and its cluster test;
# geopandas for its benchmark only.
packages+=(python3-dev python3-pybind11 pybind11-dev python3-numpy python3-pandas python3-pytest
           python3-dask python3-distributed)
python_bench_packages=(python3-geopandas)
# bench/db_bench.sh's: pgloader, the migration tool it measures against, and
# GNU time for peak memory.
db_bench_packages=(pgloader time)
# tests/db: SQLite and libpq to build against, sqlite3 and a PostgreSQL server
# (which the tests start themselves) to read back what udf wrote.
packages+=(libpq-dev libsqlite3-dev sqlite3 postgresql)
# The same for MariaDB: libmariadb to build against, a server the tests
# start themselves, its client, and PyMySQL to read the rows back.
packages+=(libmariadb-dev mariadb-server mariadb-client python3-pymysql)
# The peers whose dumps the tests compare and bench/db_bench.sh measures.
packages+=(pgdbf gdal-bin)
# The Windows builds: MinGW-w64, GoogleTest's sources (no MinGW package
# exists), CLI11 (headers only), file to check the DLL; Wine of the target's
# bitness to run the tests.
windows_packages=(cmake ninja-build googletest libcli11-dev file)
wine32_packages=(wine wine32)
wine64_packages=(wine wine64)

# Packages: the .deb's dependencies come from dpkg-shlibdeps; the Windows
# zips need the cross compilers only (no Wine: nothing runs). The rest is
# for tools/check-install.sh.
package_packages=(dpkg-dev file g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix googletest
                  unzip man-db bash-completion pkg-config)
# lintian holds every .deb to Debian's policy.
package_packages+=(lintian)

# The fuzz targets: clang 14 with its libFuzzer and sanitizer runtimes.
fuzz_packages=(cmake ninja-build clang-14 libclang-rt-14-dev libcli11-dev libedit-dev)

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# Installs those of the given packages (default: $packages) that are missing.
install_missing() {
  local wanted=("$@") missing=()
  [ $# -gt 0 ] || wanted=("${packages[@]}")
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  # Another install may hold dpkg's lock for a while: wait for it.
  "${sudo[@]}" apt-get update -qq -o DPkg::Lock::Timeout=300
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=300 \
    "${missing[@]}"
}

# wine32 is an i386 package: dpkg must know the architecture before the
# apt-get update that install_missing runs.
add_i386() {
  dpkg --print-foreign-architectures | grep -qx i386 || "${sudo[@]}" dpkg --add-architecture i386
}

jobs=$(nproc 2>/dev/null || echo 2)

# Cross-builds the Windows preset $1 and runs its tests: every one when $2 is
# ON, else those that read the binaries on disk.
windows_build() {
  local preset=$1 run=$2
  cmake --preset "$preset" -DUDF_RUN_TARGET_TESTS="$run"
  cmake --build --preset "$preset" -j "$jobs"
  # The build boots the Wine prefix; its wineserver stops when this ends.
  if [ "$run" = ON ]; then
    trap 'UDF_WINDOWS_BUILD='"$preset"' tools/udf-wine.sh --stop' EXIT
  fi
  # The Windows test presets run a failed test once more: Wine itself now
  # and then fails to start a program (no output, status 1 within 0.1 s,
  # as one CI run saw); a second failure is still a failure.
  ctest --preset "$preset" -j "$jobs"
  echo "Built: build/$preset/bin/UDF-DLL.dll (libudfrt.dll and udf.exe beside it)"
}

case "${1:-}" in
  demo)
    install_missing
    cmake --preset dev >/dev/null
    cmake --build --preset dev -j "$jobs"
    build/dev/bin/udf demo
    ;;
  test)
    # The tests labelled `external` (Python, PostgreSQL, MariaDB, SQLite) run here
    # only: the release and asan test presets leave them out.
    install_missing
    cmake --preset dev
    cmake --build --preset dev -j "$jobs"
    ctest --preset dev -j "$jobs"
    ;;
  bench)
    install_missing "${packages[@]}" "${python_bench_packages[@]}" "${db_bench_packages[@]}"
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$jobs"
    for b in build/release/bin/*_bench; do "$b" --benchmark_counters_tabular=true; done
    PYTHONPATH=build/release/bin /usr/bin/python3 bench/python_bench.py build/release/bin/udf
    bash bench/import_bench.sh build/release/bin/udf
    bash bench/db_bench.sh build/release/bin/udf
    ;;
  db-bench)
    install_missing "${packages[@]}" "${db_bench_packages[@]}"
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$jobs" --target udf
    bash bench/db_bench.sh build/release/bin/udf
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
  windows)
    # Built and checked on disk everywhere; its test programs need 32-bit Wine.
    if why=$(bash tools/wine32-probe.sh); then
      add_i386
      install_missing "${windows_packages[@]}" g++-mingw-w64-i686-posix "${wine32_packages[@]}"
      windows_build windows ON
      echo "Windows: the i686 build's tests ran under 32-bit Wine ($why)"
    else
      install_missing "${windows_packages[@]}" g++-mingw-w64-i686-posix
      windows_build windows OFF
      echo "Windows: the i686 build was checked on disk only: $why; ./build.sh windows-x64 runs the tests"
    fi
    ;;
  windows-x64)
    install_missing "${windows_packages[@]}" g++-mingw-w64-x86-64-posix "${wine64_packages[@]}"
    windows_build windows-x64 ON
    echo "Windows: the x86-64 build's tests ran under 64-bit Wine"
    ;;
  fuzz)
    install_missing "${fuzz_packages[@]}"
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz -j "$jobs"
    # Each input once: the kept corpus and every crash input found so far.
    for b in build/fuzz/bin/fuzz_*; do
      t=${b##*/fuzz_}
      dirs=(fuzz/corpus/"$t")
      [ -d fuzz/crashes/"$t" ] && dirs+=(fuzz/crashes/"$t")
      echo "== $t"
      "$b" -runs=0 "${dirs[@]}" 2>&1 | grep -E "DONE|ERROR|SUMMARY|check failed" || { echo "$t failed"; exit 1; }
    done
    ;;
  lint)
    install_missing shellcheck clang-format git
    mapfile -t scripts < <(git ls-files '*.sh' build.sh .ci/run)
    shellcheck --severity=warning "${scripts[@]}"
    mapfile -t sources < <(git ls-files '*.c' '*.h' '*.cpp' '*.hpp')
    clang-format --dry-run -Werror "${sources[@]}"
    echo "lint: ${#scripts[@]} scripts and ${#sources[@]} C and C++ files clean"
    ;;
  package)
    packages+=("${package_packages[@]}")
    install_missing
    # Installed under /usr, GNUInstallDirs puts the libraries in the
    # multiarch folder; `cmake --install --prefix` still relocates them.
    cmake --preset release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
    cmake --build --preset release -j "$jobs"
    ctest --preset release -j "$jobs"
    rm -f build/release/packages/*.deb
    (cd build/release && cpack)
    # Errors and warnings fail; what is left is overridden in the package.
    lintian --fail-on error,warning --info build/release/packages/*.deb
    # The Windows builds' shipped binaries; their tests are `./build.sh windows`.
    for preset in $(cmake --list-presets | grep -o '"windows[^"]*"' | tr -d '"'); do
      cmake --preset "$preset" >/dev/null
      cmake --build --preset "$preset" -j "$jobs" --target udfrt UDF-DLL udf udf_def_files
      (cd build/"$preset" && cpack)
    done
    ;;
  *)
    echo "usage: ./build.sh demo | test | bench | db-bench | asan | valgrind | windows | windows-x64 | fuzz | package | lint" >&2
    exit 2
    ;;
esac
