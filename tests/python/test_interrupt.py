"""Reads that let other threads run, and that Ctrl-C stops: the GIL is
free while records are decoded, and signals are checked between blocks."""
import hashlib
import os
import signal
import struct
import subprocess
import sys
import textwrap
import threading
import time

import udfdll


def sparse_table(path, records):
    """A table of `records` two-byte records, none deleted, that takes no
    room on disk: its records are a hole in the file."""
    header = bytearray(struct.pack("<BBBBIHH20x", 3, 124, 1, 2, records, 65, 2))
    header += struct.pack("<11sc4xBB14x", b"C", b"C", 1, 0) + b"\r"
    with open(path, "wb") as f:
        f.write(header)
        f.truncate(len(header) + 2 * records)
    return str(path)


class Ticker(threading.Thread):
    """Counts its turns: a tick a wake-up, each needing the GIL."""

    def __init__(self):
        super().__init__(daemon=True)
        self.ticks = 0
        self.stop = False

    def run(self):
        while not self.stop:
            self.ticks += 1
            time.sleep(0.0001)


def busy_without_the_gil(seconds):
    """CPU work as long, that lets the GIL go as the read should: hashing
    large buffers."""
    block = bytes(4 << 20)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        hashlib.sha256(block).digest()


def ticks_during(ticker, work):
    before = ticker.ticks
    started = time.monotonic()
    work()
    return ticker.ticks - before, time.monotonic() - started


def test_a_thread_keeps_its_turns_during_a_read(tmp_path):
    # Only deleted records are asked for and there are none: the read is
    # decoding alone, no Python object is made until its end.
    path = sparse_table(tmp_path / "big.dbf", 10_000_000)
    udfdll.read_table(path, deleted="only")  # the file in the page cache, the imports done
    ticker = Ticker()
    ticker.start()
    try:
        reading, took = ticks_during(ticker, lambda: udfdll.read_table(path, deleted="only"))
        other, _ = ticks_during(ticker, lambda: busy_without_the_gil(took))
    finally:
        ticker.stop = True
        ticker.join()
    # Held for the whole read, the GIL leaves the ticker a fifth of its
    # turns or less; free, it gets about those it gets beside other work
    # as long that lets the GIL go.
    assert reading >= other / 2, (reading, other, took)


CHILD = textwrap.dedent("""
    import os, signal, sys, udfdll

    def read_so_far():
        # Where the read reached in the table's file, or None once it is closed.
        fds = "/proc/self/fd"
        for fd in os.listdir(fds):
            if os.path.realpath(os.path.join(fds, fd)) == sys.argv[1]:
                with open(f"/proc/self/fdinfo/{fd}") as info:
                    return int(info.readline().split()[1])
        return None

    def interrupt(signum, frame):
        # Handled where the read checks for signals, the read is part way
        # through the table; handled only once read_table returned, it is
        # at the end, or the file closed.
        at = read_so_far()
        print("handled part way through the read:",
              at is not None and at < os.path.getsize(sys.argv[1]))
        raise KeyboardInterrupt

    signal.signal(signal.SIGINT, interrupt)
    before = sorted(os.listdir("/proc/self/fd"))
    print("reading", flush=True)
    try:
        udfdll.read_table(sys.argv[1], deleted="only")
        print("finished")
    except KeyboardInterrupt:
        print("interrupted")
    print("files left open:", sorted(os.listdir("/proc/self/fd")) != before)
""")


def test_ctrl_c_stops_a_read(tmp_path):
    # 400M records: far longer to read than the signal takes to arrive.
    path = os.path.realpath(sparse_table(tmp_path / "huge.dbf", 400_000_000))
    child = subprocess.Popen([sys.executable, "-c", CHILD, path], stdout=subprocess.PIPE,
                             text=True, env=os.environ)
    try:
        assert child.stdout.readline() == "reading\n"
        time.sleep(0.3)  # into the read
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=120)
    finally:
        child.kill()
    assert out.splitlines() == ["handled part way through the read: True",
                                "interrupted", "files left open: False"]
