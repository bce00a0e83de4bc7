#!/usr/bin/env bash
# udf export beside the tools people would pick instead, whole processes
# timed by hyperfine on a table like the floor benchmark's: 1,000,000
# records of 57 bytes (fields of 3, 20, 3 and 30 bytes, code page 1252).
#   tools/compare-tools.sh [UDF]   (default build/release/bin/udf)
# Installs hyperfine, pgdbf and python3-dbfread where they are missing;
# dbfread runs under Debian's own Python, where its package installs it.
set -euo pipefail
cd "$(dirname "$0")/.."
udf=$(realpath "${1:-build/release/bin/udf}")
missing=()
for p in hyperfine pgdbf python3-dbfread; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq -o DPkg::Lock::Timeout=300
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=300 \
    "${missing[@]}"
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/udf-tools.XXXXXX")
trap 'rm -rf "$dir"' EXIT
python3 - "$dir/t.dbf" <<'PY'
import random, struct, sys
fields = [("BORN", 3), ("NAME", 20), ("DIED", 3), ("PLACE", 30)]
n = 1000000
head = bytearray(32)
head[0] = 3
head[4:8] = struct.pack("<I", n)
head[8:10] = struct.pack("<H", 32 + 32 * len(fields) + 1)
head[10:12] = struct.pack("<H", 57)
head[29] = 0x57  # code page 1252
for name, width in fields:
    f = bytearray(32)
    f[0:len(name)] = name.encode()
    f[11] = ord("C")
    f[16] = width
    head += f
head += b"\r"
def packed(y, m, d):
    v = 0x800080 | ((y >> 6) & 0x3F) << 17 | 1 << 16 | (y & 0x3F) << 10 | ((m >> 2) & 3) << 8 | (m & 3) << 5 | d
    return bytes([v >> 16, (v >> 8) & 0xFF, v & 0xFF])
r = random.Random(1234)
letters = b"abcdefghijklmnopqrstuvwxyz"
with open(sys.argv[1], "wb") as out:
    out.write(head)
    block = bytearray()
    for _ in range(n):
        born = 1900 + r.randrange(110)
        block += b" " + packed(born, 1 + r.randrange(12), 1 + r.randrange(28))
        block += bytes(r.choice(letters) for _ in range(12)).ljust(20)
        block += packed(min(born + r.randrange(90), 2024), 1 + r.randrange(12), 1 + r.randrange(28))
        block += bytes(r.choice(letters) for _ in range(18)).upper().ljust(30)
        if len(block) > 1 << 20:
            out.write(block)
            block.clear()
    out.write(block + b"\x1a")
PY

cat >"$dir/dbfread_csv.py" <<'PY'
import csv, sys
from dbfread import DBF
with open(sys.argv[2], "w", newline="", encoding="utf-8") as out:
    w = csv.writer(out)
    # Bytes that 1252 leaves undefined become U+FFFD, as udf writes them.
    dbf = DBF(sys.argv[1], encoding="cp1252", char_decode_errors="replace")
    w.writerow(dbf.field_names)
    for record in dbf:
        w.writerow(record.values())
PY

t=$dir/t.dbf
hyperfine --warmup 1 --runs 5 \
  -n "udf export" "'$udf' export '$t' -o '$dir/udf.csv'" \
  -n "pgdbf" "pgdbf '$t' > '$dir/pgdbf.sql'" \
  -n "dbfread" "/usr/bin/python3 '$dir/dbfread_csv.py' '$t' '$dir/dbfread.csv'"
cmp "$dir/udf.csv" "$dir/dbfread.csv" && echo "udf export and dbfread wrote the same CSV"
