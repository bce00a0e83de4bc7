"""What read_table, iter_tables and describe read from, as the extension
takes it: a path as the file system's bytes, a binary file object that
seeks (read through it in large blocks), or the bytes of one that does not."""
import contextlib
import io
import os

from . import _udfdll


def _display(name):
    """A name for messages: text, whatever bytes the path holds."""
    text = os.fsdecode(name)
    return text if text.isascii() else text.encode("utf-8", "backslashreplace").decode("utf-8")


def _seeks(file):
    seekable = getattr(file, "seekable", None)
    try:
        return callable(getattr(file, "seek", None)) and (seekable is None or seekable())
    except (OSError, ValueError, AttributeError):
        return False


def source(given, what):
    if isinstance(given, (str, bytes, os.PathLike)):
        path = os.fsencode(given)
        return ("path", path, _display(path))
    if not callable(getattr(given, "read", None)):
        raise TypeError(f"{what} must be a path (str, bytes, os.PathLike) or a binary file "
                        f"object, not {type(given).__name__}")
    if isinstance(given, io.TextIOBase):
        raise TypeError(f"{what} must be a binary file object (opened with \"rb\"), "
                        "not a text one")
    name = getattr(given, "name", None)
    display = _display(name) if isinstance(name, (str, bytes)) else f"<{type(given).__name__}>"
    if _seeks(given):
        return ("file", given, display)
    data = given.read()
    if not isinstance(data, (bytes, bytearray, memoryview)):
        raise TypeError(f"{what} must be a binary file object: its read() gave "
                        f"{type(data).__name__}")
    return ("memory", bytes(data), display)


@contextlib.contextmanager
def opened(given, options):
    """The extension's table over `given`, closed on leaving."""
    memo = None if options["memo"] is None else source(options["memo"], "memo")
    table = _udfdll.open(source(given, "path"), memo, options)
    try:
        yield table
    finally:
        table.close()


def describe(given, encoding):
    return _udfdll.describe(source(given, "path"), encoding)
