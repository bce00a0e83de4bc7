#!/usr/bin/python3
"""udfdll.read_table against the other ways into pandas, on two generated
tables: one of ten fields (C 20, C 40, N 10.2, N 8.0, D, L, a packed date, a
DBV memo, I, B), and one of strings (C 20 of distinct names, C 40 of 977
cities, N 10.2, N 8.0, D, L); medians of several runs, printed as ratios,
reads in threads against reads in a row, and the growth of peak memory
while reading.

    PYTHONPATH=build/release/bin /usr/bin/python3 bench/python_bench.py build/release/bin/udf [RECORDS]

dbfread and geopandas read a tenth of the records (they take minutes for
all): their ratios compare the time per record.
"""
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np
import pandas as pd

import udfdll

RUNS = 3
FIELDS = [("NAME", "C", 20, 0), ("CITY", "C", 40, 0), ("AMOUNT", "N", 10, 2),
          ("COUNT", "N", 8, 0), ("SEEN", "D", 8, 0), ("OK", "L", 1, 0), ("BORN", "C", 3, 0),
          ("NOTES", "C", 6, 0), ("ID", "I", 4, 0), ("VALUE", "B", 8, 0)]


def header(records, fields=FIELDS):
    size = 32 + 32 * len(fields) + 1
    out = bytearray(32)
    out[0], out[1:4] = 0x03, bytes([124, 3, 15])
    out[4:8] = records.to_bytes(4, "little")
    out[8:10] = size.to_bytes(2, "little")
    out[10:12] = (1 + sum(f[2] for f in fields)).to_bytes(2, "little")
    out[29] = 0x57  # Windows ANSI
    for name, kind, width, decimals in fields:
        d = bytearray(32)
        d[0:len(name)], d[11], d[16], d[17] = name.encode(), ord(kind), width, decimals
        out += d
    return bytes(out + b"\r")


def packed(days):
    when = np.datetime64("1930-01-01") + days
    y = when.astype("datetime64[Y]").astype(int) + 1970
    m = when.astype("datetime64[M]").astype(int) % 12 + 1
    d = (when - when.astype("datetime64[M]")).astype(int) + 1
    v = 0x800080 | ((y >> 6) & 0x3F) << 17 | 1 << 16 | (y & 0x3F) << 10 | ((m >> 2) & 3) << 8 \
        | (m & 3) << 5 | d
    return np.stack([(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF], axis=1).astype(np.uint8)


def dbv_file(path, texts):
    """The memos once each; the pointers to them."""
    offsets, out = [], bytearray()
    for t in texts:
        offsets.append(len(out))
        data = t.encode("cp1252")
        out += len(data).to_bytes(4, "little") + b"\0\0" + data
    with open(path, "wb") as f:
        f.write(out)
    pointers = []
    for o in offsets:
        b = o.to_bytes(4, "little")
        top = sum(((x >> 7) & 1) << k for k, x in enumerate(b))
        pointers.append(bytes(x & 0x7F for x in b) + bytes([0, top]))
    return np.array(pointers, dtype="S6")


def make_table(path, n):
    rng = np.random.default_rng(1)
    names = np.array([f"Person {i} Smith".encode() for i in range(5000)], dtype="S20")
    cities = np.array([f"Ville de Saint-Étienne {i}".encode("cp1252") for i in range(300)],
                      dtype="S40")
    dtype = [("del", "S1")] + [(f[0], f"S{f[2]}") for f in FIELDS[:8]] + \
        [("ID", "<i4"), ("VALUE", "<f8")]
    r = np.zeros(n, dtype=dtype)
    r["del"] = b" "
    r["NAME"] = np.char.ljust(names[rng.integers(0, len(names), n)], 20)
    r["CITY"] = np.char.ljust(cities[rng.integers(0, len(cities), n)], 40)
    r["AMOUNT"] = np.char.rjust(np.char.mod("%.2f", rng.uniform(-1e5, 1e5, n)), 10).astype("S10")
    r["COUNT"] = np.char.rjust(rng.integers(-9999, 99999, n).astype("S8"), 8)
    days = rng.integers(0, 30000, n)
    seen = np.datetime_as_string(np.datetime64("1930-01-01") + days).astype("S10")
    r["SEEN"] = np.char.replace(seen, b"-", b"")
    r["OK"] = np.where(rng.integers(0, 2, n) == 1, b"T", b"F")
    r["BORN"] = packed(days[::-1]).view("S3").ravel()
    pointers = dbv_file(os.path.splitext(path)[0] + ".dbv",
                        [f"Memo {i}: met at the café, line {i % 7}" for i in range(2000)])
    r["NOTES"] = pointers[rng.integers(0, len(pointers), n)]
    r["ID"] = np.arange(n, dtype=np.int32)
    r["VALUE"] = rng.normal(size=n)
    with open(path, "wb") as f:
        f.write(header(n))
        r.tofile(f)
        f.write(b"\x1a")


STRING_FIELDS = [("NAME", "C", 20, 0), ("CITY", "C", 40, 0), ("AMOUNT", "N", 10, 2),
                 ("COUNT", "N", 8, 0), ("SEEN", "D", 8, 0), ("OK", "L", 1, 0)]


def make_strings_table(path, n):
    """A million distinct 11-character names, 977 cities: text most of the
    cost, as in a table of people or customers."""
    rng = np.random.default_rng(2)
    cities = np.array([f"City of {i:03d} Hills".encode() for i in range(977)], dtype="S40")
    r = np.zeros(n, dtype=[("del", "S1")] + [(f[0], f"S{f[2]}") for f in STRING_FIELDS])
    r["del"] = b" "
    r["NAME"] = np.char.ljust(np.char.add(b"Name", np.char.zfill(
        np.arange(n).astype("S7"), 7)), 20)
    r["CITY"] = np.char.ljust(cities[rng.integers(0, len(cities), n)], 40)
    r["AMOUNT"] = np.char.rjust(np.char.mod("%.2f", rng.uniform(-1e5, 1e5, n)), 10).astype("S10")
    r["COUNT"] = np.char.rjust(rng.integers(-9999, 99999, n).astype("S8"), 8)
    seen = np.datetime_as_string(np.datetime64("1930-01-01") + rng.integers(0, 30000, n))
    r["SEEN"] = np.char.replace(seen.astype("S10"), b"-", b"")
    r["OK"] = np.where(rng.integers(0, 2, n) == 1, b"T", b"F")
    with open(path, "wb") as f:
        f.write(header(n, STRING_FIELDS))
        r.tofile(f)
        f.write(b"\x1a")


def in_threads(fn, count=4):
    """Seconds for `count` runs of fn in as many threads."""
    threads = [threading.Thread(target=fn) for _ in range(count)]
    start = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return time.perf_counter() - start


def threads_ratio(fn):
    """Four reads in a row against four in four threads: how much faster."""
    row = median(lambda: [fn() for _ in range(4)])
    parallel = statistics.median(in_threads(fn) for _ in range(RUNS))
    return row / parallel


def median(fn):
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def peak_growth(path, code):
    """The growth of peak resident memory while `code` runs, after import pandas."""
    script = f"""
import pandas, udfdll
def peak():  # in KiB; ru_maxrss would count the parent's, kept across exec
    return int(next(l for l in open("/proc/self/status") if l.startswith("VmHWM")).split()[1])
before = peak()
{code}
print(peak() - before, size)
"""
    out = subprocess.run([sys.executable, "-c", script, path], capture_output=True, check=True,
                         text=True, env=dict(os.environ)).stdout.split()
    return int(out[0]) * 1024, int(out[1])


def main(udf, n):
    opts = dict(dates=["BORN"], memos=["NOTES"])
    with tempfile.TemporaryDirectory() as tmp:
        path, small = os.path.join(tmp, "bench.dbf"), os.path.join(tmp, "small.dbf")
        make_table(path, n)
        make_table(small, n // 10)
        csv = os.path.join(tmp, "bench.csv")
        subprocess.run([udf, "export", path, "--format", "csv", "--dates", "BORN", "--memo",
                        "NOTES", "-o", csv], check=True, capture_output=True)
        ours = median(lambda: udfdll.read_table(path, **opts))
        print(f"read_table, {n} records: {ours:.3f} s")
        csv_time = median(lambda: pd.read_csv(csv, parse_dates=["SEEN", "BORN"]))
        print(f"read_table / read_csv: {ours / csv_time:.2f}x (target at most 0.5x;"
              f" read_csv {csv_time:.3f} s)")
        cats = median(lambda: udfdll.read_table(path, categories="auto", **opts))
        print(f"read_table categories=\"auto\" / read_csv: {cats / csv_time:.2f}x")
        ratio = threads_ratio(lambda: udfdll.read_table(path, **opts))
        print(f"4 reads in 4 threads: {ratio:.2f}x faster than 4 in a row (target at least 1.6x)")
        strings, strings_csv = os.path.join(tmp, "strings.dbf"), os.path.join(tmp, "strings.csv")
        make_strings_table(strings, n)
        subprocess.run([udf, "export", strings, "--format", "csv", "-o", strings_csv], check=True,
                       capture_output=True)
        ours = median(lambda: udfdll.read_table(strings))
        csv_time = median(lambda: pd.read_csv(strings_csv, parse_dates=["SEEN"]))
        print(f"strings table, read_table: {ours:.3f} s; / read_csv: {ours / csv_time:.2f}x"
              f" (target at most 0.5x; read_csv {csv_time:.3f} s)")
        names = median(lambda: udfdll.read_table(strings, columns=["NAME"]))
        print(f"strings table, the distinct names alone: {names:.3f} s"
              f" ({names / n * 1e6:.2f} us a value)")
        ratio = threads_ratio(lambda: udfdll.read_table(strings))
        print(f"strings table, 4 reads in 4 threads: {ratio:.2f}x faster than 4 in a row"
              " (str objects need the GIL)")
        ours_small = median(lambda: udfdll.read_table(small, **opts))
        try:
            import dbfread
            class Doubles(dbfread.FieldParser):  # B is a double here, a memo to dbfread
                def parseB(self, field, data):
                    return struct.unpack("<d", data)[0]
            theirs = median(lambda: pd.DataFrame(iter(dbfread.DBF(small, parserclass=Doubles, ignore_missing_memofile=True,
                                                                   char_decode_errors="replace"))))
            print(f"dbfread / read_table: {theirs / ours_small:.1f}x faster (target 30x)")
        except ImportError:
            print("dbfread: not installed")
        try:
            import geopandas
            theirs = median(lambda: geopandas.read_file(small))
            print(f"geopandas / read_table: {theirs / ours_small:.1f}x faster (target 50x)")
        except ImportError:
            print("geopandas: not installed (apt install python3-geopandas)")
        grown, size = peak_growth(path, """
import sys
df = udfdll.read_table(sys.argv[1], dates=["BORN"], memos=["NOTES"])
size = int(df.memory_usage(deep=True).sum())""")
        print(f"peak memory growth / DataFrame: {grown / size:.2f}x (target at most 1.5x;"
              f" DataFrame {size / 2**20:.0f} MiB)")
        big = os.path.join(tmp, "big.dbf")
        make_big(path, big, 10)
        grown, _ = peak_growth(big, """
import sys
size = sum(len(c) for c in udfdll.iter_tables(sys.argv[1], chunksize=100_000))""")
        print(f"iter_tables over {10 * n} records: peak memory growth {grown / 2**20:.0f} MiB"
              " (target under 200 MiB)")
        os.remove(big)
        dask_figures(path, tmp)


def dask_figures(path, tmp):
    """Four copies of the table through to_dask on a LocalCluster of two
    worker processes, against four read_table calls in this process; and
    the time to build the graph of 1,000 tables (headers alone)."""
    try:
        import distributed
    except ImportError:
        print("to_dask: Dask not installed (apt install python3-dask python3-distributed)")
        return
    folder = os.path.join(tmp, "many")
    os.mkdir(folder)
    stem = os.path.splitext(path)[0]
    for n in range(1000):  # links, not copies: the same records under 1,000 names
        os.link(path, os.path.join(folder, f"t{n:04d}.dbf"))
        os.link(stem + ".dbv", os.path.join(folder, f"t{n:04d}.dbv"))
    opts = dict(dates=["BORN"], memos=["NOTES"])
    four = [os.path.join(folder, f"t{n:04d}.dbf") for n in range(4)]
    graph = median(lambda: udfdll.to_dask(os.path.join(folder, "*.dbf"), **opts))
    print(f"to_dask of 1,000 tables, the graph: {graph * 1000:.0f} ms (target at most 50 ms)")
    ours = median(lambda: pd.concat([udfdll.read_table(p, **opts) for p in four]))
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        theirs = median(lambda: client.compute(udfdll.to_dask(four, **opts)).result())
    print(f"to_dask of 4 tables on 2 worker processes: {theirs:.2f} s; pd.concat of 4 read_table"
          f" in one process: {ours:.2f} s ({ours / theirs:.2f}x)")


def make_big(path, big, times):
    """The records of `path` `times` over, in one table."""
    with open(path, "rb") as f:
        head = bytearray(f.read(32 + 32 * len(FIELDS) + 1))
        body = f.read()[:-1]
    records = int.from_bytes(head[4:8], "little") * times
    head[4:8] = records.to_bytes(4, "little")
    with open(big, "wb") as f:
        f.write(head)
        for _ in range(times):
            f.write(body)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000)
