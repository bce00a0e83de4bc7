#!/usr/bin/env bash
# The installed forms, as the people who install them meet them (after
# `./build.sh package`):
#   - the .debs installed on this machine (as root) one by one: udf from
#     PATH, man udf, the bash completion, the CMake package and pkg-config
#     file in /usr, the Python module from its own package; then purged,
#     leaving nothing behind;
#   - `cmake --install build/release --prefix DIR`: udf from DIR, a consumer
#     project built with find_package, and with pkg-config;
#   - each Windows zip: exactly the files it must hold, PE files of its
#     architecture carrying the version resource, a consumer cross-built
#     against its CMake package. No Windows program runs.
# The packages are purged again unless they were installed before.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
version=$(sed -n 's/^project(UDF-DLL VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
tmp=$(mktemp -d)
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
# The packages this run installed, purged again at the end (last first).
installed=()
cleanup_debs() {
  local i
  for ((i = ${#installed[@]} - 1; i >= 0; i--)); do
    "${sudo[@]}" dpkg --purge "${installed[i]}" >/dev/null || true
  done
  installed=()
}
cleanup() {
  cleanup_debs
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
  echo "check-install: $*" >&2
  exit 1
}
# same WHAT GOT WANT
same() {
  [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
  echo "ok: $1"
}

# consumer PREFIX_PATH: builds tests/dist/consumer with find_package against
# the package under PREFIX_PATH (empty: the system's), runs it.
consumer() {
  local build=$tmp/consumer-${1//\//_}
  cmake -S tests/dist/consumer -B "$build" -G Ninja ${1:+-DCMAKE_PREFIX_PATH="$1"} >"$tmp/log" 2>&1 ||
    fail "find_package(UDF-DLL $version) failed: $(cat "$tmp/log")"
  cmake --build "$build" >"$tmp/log" 2>&1 || fail "consumer build failed: $(cat "$tmp/log")"
  same "find_package consumer (${1:-system})" "$("$build/consumer")" "00FF $version"
}

# pkgconfig_consumer PKG_CONFIG_DIR: the consumer built with the flags
# pkg-config gives, run with the library folder it names.
pkgconfig_consumer() {
  local flags libdir
  export PKG_CONFIG_PATH=$1
  same "pkg-config --modversion" "$(pkg-config --modversion udf-dll)" "$version"
  flags=$(pkg-config --cflags --libs udf-dll)
  libdir=$(pkg-config --variable=libdir udf-dll)
  # shellcheck disable=SC2086
  cc -o "$tmp/pc-consumer" tests/dist/consumer/consumer.c $flags
  same "pkg-config consumer ($1)" "$(LD_LIBRARY_PATH=$libdir "$tmp/pc-consumer")" "00FF $version"
  unset PKG_CONFIG_PATH
}

# The completion as bash-completion loads it on demand, then on a real run.
completion() {
  local loaded
  loaded=$(bash -c 'source /usr/share/bash-completion/bash_completion
                    _completion_loader udf; complete -p udf')
  same "bash-completion loads the udf completion" "$loaded" "complete -F _udf udf"
  bash tests/dist/completion_test.sh /usr/share/bash-completion/completions/udf \
    "$src/tests/fixtures" /usr/bin/udf || fail "the installed completion"
  echo "ok: the installed completion completes"
}

# The .debs by what they hold, in the order they install.
kinds=(runtime library udf dev python)
declare -A deb_of=() name_of=()
find_debs() {
  local deb name kind
  for deb in build/release/packages/*_"$version"_*.deb; do
    [ -e "$deb" ] || fail "no .deb: run ./build.sh package"
    name=$(dpkg-deb -f "$deb" Package)
    case $name in
      libudfrt[0-9]*) kind=runtime ;;
      libudf-dll-dev) kind=dev ;;
      libudf-dll[0-9]*) kind=library ;;
      udf) kind=udf ;;
      python3-udfdll) kind=python ;;
      *) fail "a package of no known kind: $deb" ;;
    esac
    deb_of[$kind]=$deb
    name_of[$kind]=$name
  done
  for kind in runtime library udf dev; do
    [ -n "${deb_of[$kind]-}" ] || fail "no $kind package among $(ls build/release/packages)"
  done
}

# has_depends KIND DEPENDENCY...: each is in the package's Depends.
has_depends() {
  local kind=$1 depends want
  depends=", $(dpkg-deb -f "${deb_of[$kind]}" Depends),"
  shift
  for want in "$@"; do
    [[ $depends == *", $want"[\ ,]* ]] || fail "${deb_of[$kind]} does not depend on $want: $depends"
  done
}

check_depends() {
  local runtime="${name_of[runtime]} (= $version)" library="${name_of[library]} (= $version)"
  has_depends runtime libc6 libstdc++6
  has_depends library libc6 "$runtime"
  has_depends udf libc6 libstdc++6 libedit2 "$runtime" "$library"
  has_depends dev "$runtime" "$library"
  echo "ok: each package depends on its libraries and siblings of version $version"
  # udf opens these when a load needs them: no dependency dpkg-shlibdeps sees.
  same "udf recommends the database clients" \
    "$(dpkg-deb -f "${deb_of[udf]}" Recommends)" "libpq5, libsqlite3-0, libmariadb3"
}

# Installs the packages one by one, each after those it depends on.
install_debs() {
  local kind
  for kind in "${kinds[@]}"; do
    [ -n "${deb_of[$kind]-}" ] || continue
    dpkg-query -W -f='${Status}' "${name_of[$kind]}" 2>/dev/null | grep -q "install ok installed" ||
      installed+=("${name_of[$kind]}")
    # Another install running on the machine holds dpkg's lock for a while.
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=300 \
      --no-install-recommends "$src/${deb_of[$kind]}" >"$tmp/log" 2>&1 ||
      fail "installing ${deb_of[$kind]}: $(cat "$tmp/log")"
    [ -f "/usr/share/doc/${name_of[$kind]}/copyright" ] || fail "${name_of[$kind]}: no copyright"
    [ -f "/usr/share/doc/${name_of[$kind]}/changelog.gz" ] || fail "${name_of[$kind]}: no changelog"
    echo "ok: installed ${name_of[$kind]} with its copyright and changelog"
  done
}

# The libraries in the multiarch folder under their SONAMEs; pkg-config's
# paths plain.
check_layout() {
  local multiarch abi=${name_of[runtime]#libudfrt}
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  for lib in libudfrt libUDF-DLL; do
    [ -f "/usr/lib/$multiarch/$lib.so.$abi" ] || fail "no /usr/lib/$multiarch/$lib.so.$abi"
  done
  same "pkg-config's libdir" "$(pkg-config --variable=libdir udf-dll)" "/usr/lib/$multiarch"
  same "pkg-config's includedir" "$(pkg-config --variable=includedir udf-dll)" /usr/include
}

check_deb() {
  find_debs
  check_depends
  install_debs
  check_layout
  same "udf on PATH" "$(command -v udf)" /usr/bin/udf
  same "udf --version" "$(udf --version)" "udf $version"
  (cd "$tmp" && udf demo >"$tmp/demo") || fail "udf demo from PATH failed"
  grep -q 'UnPackDate' "$tmp/demo" || fail "udf demo printed no UnPackDate: $(head "$tmp/demo")"
  echo "ok: udf demo from PATH"
  # SQLite, opened when a load needs it, from the system's library.
  udf export "$src/tests/fixtures/people.dbf" --format sqlite -o "$tmp/people.db" ||
    fail "udf export --format sqlite from PATH failed"
  same "udf export --format sqlite" \
    "$(/usr/bin/python3 -c "import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute('select count(*) from people').fetchone()[0])" "$tmp/people.db")" 3
  same "man -w udf" "$(man -w udf)" /usr/share/man/man1/udf.1.gz
  MANPAGER=cat MANWIDTH=80 man udf 2>/dev/null | grep -q "udf $version" || fail "man udf lacks the version"
  echo "ok: man udf"
  completion
  consumer ""
  pkgconfig_consumer ""
  [ -n "${deb_of[python]-}" ] || fail "no python3-udfdll package was built"
  python_module
}

# The Python module, imported by Debian's interpreter from any folder.
python_module() {
  local rows
  rows=$(cd "$tmp" && /usr/bin/python3 -c "import udfdll
print(len(udfdll.read_table('$src/tests/fixtures/people.dbf')))") || fail "import udfdll failed"
  same "udfdll.read_table's rows" "$rows" 3
  # The package's metadata: its version, and the stub and marker type checkers read.
  same "udfdll's version, stub and py.typed" "$(cd "$tmp" && /usr/bin/python3 -c "import os, udfdll
here = os.path.dirname(udfdll.__file__)
print(udfdll.__version__, *sorted(f for f in os.listdir(here) if f in ('__init__.pyi', 'py.typed')))")" \
    "$version __init__.pyi py.typed"
  # call finds the installed library by its SONAME.
  same "udfdll.call" "$(cd "$tmp" && /usr/bin/python3 -c "import udfdll
print(udfdll.call('UDF_Char2Hex', 'AB'))")" 4142
  echo "ok: udfdll from the .deb"
}

# Purges what this run installed and checks that none of its files is left.
purge_debs() {
  local kind left=""
  for kind in "${kinds[@]}"; do
    [ -n "${deb_of[$kind]-}" ] || continue
    dpkg-deb -c "${deb_of[$kind]}" | awk '{ print substr($6, 2) }' >>"$tmp/files"
  done
  cleanup_debs
  # A file of theirs, or an empty folder, is left; a folder others fill is not.
  while read -r f; do
    if [ -L "$f" ] || [ -f "$f" ] || { [ -d "$f" ] && [ -z "$(ls -A "$f")" ]; }; then left+=" $f"; fi
  done <"$tmp/files"
  [ -z "$left" ] || fail "left behind after the purge:$left"
  echo "ok: the packages purged, nothing of theirs left"
}

check_prefix() {
  local prefix=$tmp/prefix libdir
  cmake --install build/release --prefix "$prefix" >"$tmp/log" || fail "cmake --install: $(cat "$tmp/log")"
  same "udf --version from the prefix" "$("$prefix/bin/udf" --version)" "udf $version"
  (cd "$tmp" && "$prefix/bin/udf" call UDF_Char2Hex x00FF >"$tmp/call") || fail "udf call from the prefix"
  same "udf call from the prefix" "$(cat "$tmp/call")" '"00FF"'
  (cd "$tmp" && "$prefix/bin/udf" demo >"$tmp/demo") || fail "udf demo from the prefix failed"
  grep -q 'UnPackDate' "$tmp/demo" || fail "udf demo from the prefix printed no UnPackDate"
  echo "ok: udf demo from the prefix"
  consumer "$prefix"
  libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' build/release/CMakeCache.txt)
  pkgconfig_consumer "$prefix/$libdir/pkgconfig"
  same "pkg-config's libdir under the prefix" "$(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig \
    pkg-config --variable=libdir udf-dll)" "$prefix/$libdir"
}

# check_zip ZIP FILE_SAYS TRIPLET: the zip's contents; each binary's kind
# (FILE_SAYS, a regex for `file`) and version resource; the DLL's exports and
# every binary's imports as the build's own check reads them.
check_zip() {
  local zip=$1 says=$2 tools=$3 top want got f config
  top=$(basename "$zip" .zip)
  config=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$(dirname "$zip")/../CMakeCache.txt" | tr '[:upper:]' '[:lower:]')
  want=$(printf '%s\n' INSTALL.txt LICENSE README.md UDF-DLL.def UDF-DLL.dll include/udf/exports.inc \
    include/udf/runtime.h include/udf/udf.h include/udf/version.h libUDF-DLL.dll.a libudfrt.def \
    libudfrt.dll libudfrt.dll.a udf.exe lib/cmake/UDF-DLL/UDF-DLLConfig.cmake \
    lib/cmake/UDF-DLL/UDF-DLLConfigVersion.cmake lib/cmake/UDF-DLL/UDF-DLLTargets.cmake \
    "lib/cmake/UDF-DLL/UDF-DLLTargets-$config.cmake" | sed "s|^|$top/|" | sort)
  got=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
  same "contents of $zip" "$got" "$want"
  unzip -q -d "$tmp" "$zip"
  for f in UDF-DLL.dll libudfrt.dll udf.exe; do
    file -b "$tmp/$top/$f" | grep -qE "$says" || fail "$f: $(file -b "$tmp/$top/$f")"
    "$tools-windres" -i "$tmp/$top/$f" -O rc >"$tmp/rc" || fail "$f: no resources"
    grep -q "FILEVERSION ${version//./, }, 0" "$tmp/rc" || fail "$f: FILEVERSION: $(cat "$tmp/rc")"
    for value in "FileVersion\", \"$version" "ProductVersion\", \"$version" \
      "OriginalFilename\", \"$f" "ProductName\", \"UDF-DLL" "FileDescription\", \"[^\"]"; do
      grep -q "VALUE \"$value" "$tmp/rc" || fail "$f: no VALUE \"$value in: $(cat "$tmp/rc")"
    done
    echo "ok: $top/$f: $(file -b "$tmp/$top/$f"), version $version"
  done
  cmake -DOBJDUMP="$tools-objdump" -DFILE_COMMAND=file -DPE_KIND="$says" -DDLL="$tmp/$top/UDF-DLL.dll" \
    -DRUNTIME="$tmp/$top/libudfrt.dll" -DHOST="$tmp/$top/udf.exe" -DEXPORT_LIST=include/udf/exports.inc \
    -DUDF_HEADER=include/udf/udf.h -P tests/windows/check_dll.cmake || fail "$zip: exports or imports"
  echo "ok: $top: the fifteen exports, system imports only"
  for f in UDF-DLL libudfrt; do
    grep -q "^LIBRARY \"\?$f.dll" "$tmp/$top/$f.def" || fail "$f.def names no $f.dll: $(head -3 "$tmp/$top/$f.def")"
  done
  zip_consumer "$tmp/$top" "$tools"
}

# zip_consumer DIR TRIPLET: tests/dist/consumer cross-built by MinGW against
# the unzipped folder's CMake package, as a Windows developer would; it
# imports from both DLLs. (Nothing runs here: no Wine.)
zip_consumer() {
  local dir=$1 triplet=$2 build=$tmp/consumer-$2 imports
  cmake -S tests/dist/consumer -B "$build" -G Ninja -DCMAKE_SYSTEM_NAME=Windows \
    -DCMAKE_C_COMPILER="$triplet-gcc-posix" -DCMAKE_PREFIX_PATH="$dir" >"$tmp/log" 2>&1 ||
    fail "find_package in $dir failed: $(cat "$tmp/log")"
  cmake --build "$build" >"$tmp/log" 2>&1 || fail "MinGW consumer build failed: $(cat "$tmp/log")"
  imports=$("$triplet-objdump" -p "$build/consumer.exe" | sed -n 's/^\tDLL Name: //p' | paste -sd ' ')
  [[ " $imports " == *" UDF-DLL.dll "* && " $imports " == *" libudfrt.dll "* ]] ||
    fail "the MinGW consumer imports $imports"
  echo "ok: a MinGW consumer of $(basename "$dir") builds with find_package, imports $imports"
}

check_deb
purge_debs
check_prefix
# One zip for each Windows preset there is.
zips=0
for preset in $(cmake --list-presets 2>/dev/null | grep -o '"windows[^"]*"' | tr -d '"'); do
  zip=$(ls build/"$preset"/packages/UDF-DLL-"$version"-win*.zip) || fail "no zip of $preset: run ./build.sh package"
  case $zip in
    *win32.zip) check_zip "$zip" "^PE32 executable .*Intel 80386" i686-w64-mingw32 ;;
    *win64.zip) check_zip "$zip" "^PE32\+ executable .*x86-64" x86_64-w64-mingw32 ;;
  esac
  zips=$((zips + 1))
done
[ "$zips" -gt 0 ] || fail "no Windows preset"
echo "check-install: every installed form works (the .debs, a prefix, $zips Windows zips)"
