#!/usr/bin/env bash
# The installed forms, as the people who install them meet them (after
# `./build.sh package`):
#   - the .deb installed on this machine (as root): udf from PATH, man udf,
#     the bash completion, and the CMake package and pkg-config file in /usr;
#   - `cmake --install build/release --prefix DIR`: udf from DIR, a consumer
#     project built with find_package, and with pkg-config;
#   - each Windows zip: exactly the files it must hold, PE files of its
#     architecture carrying the version resource. No Windows program runs.
# The .deb is removed again at the end unless it was installed before.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
version=$(sed -n 's/^project(UDF-DLL VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
tmp=$(mktemp -d)
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
remove_deb=""
cleanup() {
  [ -z "$remove_deb" ] || "${sudo[@]}" dpkg --purge udf-dll >/dev/null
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

check_deb() {
  local deb depends
  deb=$(ls build/release/packages/udf-dll_"$version"_*.deb) || fail "no .deb: run ./build.sh package"
  depends=$(dpkg-deb -f "$deb" Depends)
  for lib in libc6 libstdc++6 libedit2; do
    [[ $depends == *"$lib "* ]] || fail "Depends lacks $lib: $depends"
  done
  echo "ok: $deb depends on $depends"
  dpkg-query -W -f='${Status}' udf-dll 2>/dev/null | grep -q "install ok installed" || remove_deb=1
  # Another install running on the machine holds dpkg's lock for a while.
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=300 \
    "$src/$deb" >"$tmp/log" 2>&1 ||
    fail "installing $deb: $(cat "$tmp/log")"
  same "udf on PATH" "$(command -v udf)" /usr/bin/udf
  same "udf --version" "$(udf --version)" "udf $version"
  (cd "$tmp" && udf demo >"$tmp/demo") || fail "udf demo from PATH failed"
  grep -q 'UnPackDate' "$tmp/demo" || fail "udf demo printed no UnPackDate: $(head "$tmp/demo")"
  echo "ok: udf demo from PATH"
  same "man -w udf" "$(man -w udf)" /usr/share/man/man1/udf.1
  MANPAGER=cat MANWIDTH=80 man udf 2>/dev/null | grep -q "udf $version" || fail "man udf lacks the version"
  echo "ok: man udf"
  completion
  consumer ""
  pkgconfig_consumer ""
  python_module
}

# The Python module, imported by Debian's interpreter from any folder.
python_module() {
  local rows
  rows=$(cd "$tmp" && /usr/bin/python3 -c "import udfdll
print(len(udfdll.read_table('$src/tests/fixtures/people.dbf')))") || fail "import udfdll failed"
  same "udfdll.read_table's rows" "$rows" 3
  # call finds the installed library by its SONAME.
  same "udfdll.call" "$(cd "$tmp" && /usr/bin/python3 -c "import udfdll
print(udfdll.call('UDF_Char2Hex', 'AB'))")" 4142
  echo "ok: udfdll from the .deb"
}

check_prefix() {
  local prefix=$tmp/prefix
  cmake --install build/release --prefix "$prefix" >"$tmp/log" || fail "cmake --install: $(cat "$tmp/log")"
  same "udf --version from the prefix" "$("$prefix/bin/udf" --version)" "udf $version"
  (cd "$tmp" && "$prefix/bin/udf" call UDF_Char2Hex x00FF >"$tmp/call") || fail "udf call from the prefix"
  same "udf call from the prefix" "$(cat "$tmp/call")" '"00FF"'
  (cd "$tmp" && "$prefix/bin/udf" demo >"$tmp/demo") || fail "udf demo from the prefix failed"
  grep -q 'UnPackDate' "$tmp/demo" || fail "udf demo from the prefix printed no UnPackDate"
  echo "ok: udf demo from the prefix"
  consumer "$prefix"
  pkgconfig_consumer "$prefix/lib/pkgconfig"
}

# check_zip ZIP FILE_SAYS TRIPLET: the zip's contents; each binary's kind
# (FILE_SAYS, a regex for `file`) and version resource; the DLL's exports and
# every binary's imports as the build's own check reads them.
check_zip() {
  local zip=$1 says=$2 tools=$3 top want got f
  top=$(basename "$zip" .zip)
  want=$(printf '%s\n' INSTALL.txt README.md UDF-DLL.dll include/udf/exports.inc \
    include/udf/runtime.h include/udf/udf.h include/udf/version.h libudfrt.dll udf.exe |
    sed "s|^|$top/|")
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
}

check_deb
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
echo "check-install: every installed form works (the .deb, a prefix, $zips Windows zips)"
