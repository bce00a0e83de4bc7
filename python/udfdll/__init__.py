"""DBF tables straight into pandas.

read_table reads a table into one DataFrame, iter_tables a chunk at a time,
describe gives the facts `udf struct --json` prints; call calls one of
UDF-DLL's functions, as `udf call` does.

Example:
  >>> import udfdll
  >>> len(udfdll.read_table("tests/fixtures/people.dbf"))
  3
"""
from . import _options, _udfdll
from ._docs import DOCS
from ._sources import opened, describe as _describe
from ._udfdll import (DBFWarning, MendedHeaderWarning, MissingMemoWarning,
                      RenamedColumnWarning, UndecodableTextWarning,
                      UnrepresentableValueWarning)

__version__ = _udfdll.__version__
__all__ = ["read_table", "iter_tables", "describe", "to_dask", "call", "Chunks", "DBFWarning",
           "MendedHeaderWarning", "MissingMemoWarning", "RenamedColumnWarning",
           "UndecodableTextWarning", "UnrepresentableValueWarning", "__version__"]


def _with_signature(function):
    """The function given the signature and help its options declare."""
    name = function.__name__
    sig = _options.signature(name)

    def bound(*args, **kwargs):
        given = sig.bind(*args, **kwargs)
        given.apply_defaults()
        return function(given.arguments)

    bound.__name__ = bound.__qualname__ = name
    bound.__module__ = __name__
    bound.__signature__ = sig
    bound.__doc__ = DOCS[name].replace("{options}", _options.options_help(name))
    return bound


@_with_signature
def read_table(given):
    options = _options.check("read_table", given)
    with opened(given["path"], options) as table:
        return table.read(table.begin, table.end, 0, options["nrows"])


class Chunks:
    """The chunks of iter_tables: an iterator of DataFrames that closes its
    table when closed, left (as a context manager) or collected."""

    _table = None

    def __init__(self, source, chunksize, options):
        self._opened = opened(source, options)
        self._table = self._opened.__enter__()
        self._size = chunksize
        self._at = self._table.begin
        self._rows = 0
        self._left = options["nrows"]
        self._all = options["deleted"] == "all"

    def __iter__(self):
        return self

    def __next__(self):
        # Chunks of records in the file: a chunk holds at most chunksize
        # rows, fewer where deleted records are left out; none is empty.
        table = self._table
        while table is not None and self._at < table.end and self._left != 0:
            last = min(self._at + self._size, table.end)
            frame = table.read(self._at, last, self._rows, self._left)
            self._at = table.read_to
            self._rows += len(frame)
            if self._left is not None:
                self._left -= len(frame)
            if len(frame) > 0:
                return frame
        self.close()
        raise StopIteration

    def __len__(self):
        """The chunks left, where they are known before reading: every
        record counts (deleted="all")."""
        if not self._all:
            raise TypeError("len() of chunks is known only with deleted=\"all\"")
        if self._table is None:
            return 0
        records = self._table.end - self._at
        if self._left is not None:
            records = min(records, self._left)
        return -(-records // self._size)

    def close(self):
        if self._table is not None:
            self._table = None
            self._opened.__exit__(None, None, None)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        self.close()


@_with_signature
def iter_tables(given):
    options = _options.check("iter_tables", given)
    return Chunks(given["path"], options["chunksize"], options)


@_with_signature
def describe(given):
    options = _options.check("describe", given)
    facts = _describe(given["path"], options["encoding"])
    if facts.get("code_page_from") == "--encoding":  # udf's option; here the argument
        facts["code_page_from"] = "encoding="
    return facts


@_with_signature
def to_dask(given):
    from . import _dask
    checked = _options.check("to_dask", given)
    raw = {o.name: given[o.name] for o in _options.SIGNATURES["to_dask"][3:]}
    return _dask.to_dask(read_table, given["paths"], checked.pop("chunksize"),
                         checked.pop("path"), raw, dict(checked, nrows=None))


def call(name, *args):
    return _udfdll.call(name, *args)


call.__doc__ = DOCS["call"]
