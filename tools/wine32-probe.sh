#!/usr/bin/env bash
# Can this machine run the 32-bit Windows build's tests under 32-bit Wine?
# Exit 0 if so, 1 if not; either way one line on stdout says why. Some
# kernels refuse every 32-bit x86 program (execve fails with "Exec format
# error"), and 32-bit Wine is one. UDF_NO_WINE32=1 answers no, so that a
# machine that runs them can test the path the others take.
#
# The probe is the smallest 32-bit x86 Linux program there is, written here
# byte by byte: it needs no package, boots no Wine prefix, and only calls
# exit(0). An ELF header, one loadable segment, then
#   mov eax, 1 ; xor ebx, ebx ; int 0x80
set -uo pipefail

if [ "${UDF_NO_WINE32:-0}" != 0 ]; then
  echo "UDF_NO_WINE32 is set"
  exit 1
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/udf-probe.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
elf=(
  '\x7fELF\x01\x01\x01\x00' '\x00\x00\x00\x00\x00\x00\x00\x00'       # ident: 32-bit, LE
  '\x02\x00\x03\x00\x01\x00\x00\x00' '\x54\x80\x04\x08'              # exec, i386, entry
  '\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'                 # phoff 52
  '\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00'                 # sizes, 1 segment
  '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08' # PT_LOAD at 0x8048000
  '\x5d\x00\x00\x00\x5d\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00' # 93 bytes, r-x
  '\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80'                             # exit(0)
)
printf '%b' "${elf[@]}" >"$dir/probe"
chmod +x "$dir/probe"
if out=$("$dir/probe" 2>&1); then
  echo "this machine runs 32-bit x86 programs"
  exit 0
fi
case "$out" in
  *"Exec format error"* | "") echo "this machine refuses 32-bit x86 programs (Exec format error)" ;;
  *) echo "a 32-bit x86 program did not run here: $out" ;;
esac
exit 1
