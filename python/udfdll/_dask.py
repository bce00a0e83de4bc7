"""Many tables as one dask DataFrame: a partition a record range of a
table, read by read_table wherever it runs. Dask is imported only here."""
import glob
import os
from . import _udfdll
from ._sources import opened, source

_NEEDS = "to_dask needs Dask: apt install python3-dask python3-distributed"


def _dask():
    try:
        import dask.dataframe
    except ImportError as e:
        raise ImportError(f"{_NEEDS} ({e})") from e
    return dask.dataframe


def _paths(given):
    """A path, a glob, or a list of either: the tables, globs sorted."""
    items = [given] if isinstance(given, (str, bytes, os.PathLike)) else given
    if not isinstance(items, (list, tuple)):
        raise TypeError(f"paths must be a path, a glob or a list of them, "
                        f"not {type(given).__name__}")
    out = []
    for item in items:
        if not isinstance(item, (str, bytes, os.PathLike)):
            raise TypeError(f"paths must hold paths (str, bytes, os.PathLike), "
                            f"not {type(item).__name__}")
        name = os.fspath(item)
        if glob.has_magic(name):
            found = sorted(glob.glob(name))
            if not found:
                raise FileNotFoundError(f"paths: no file matches {os.fsdecode(name)}")
            out += found
        else:
            out.append(name)
    if not out:
        raise ValueError("paths names no table")
    return out


def _layout(path, options):
    """A table's frame of no rows (its columns and dtypes) and the records
    its options select, from its header alone."""
    with opened(path, options) as table:
        return table.read(table.begin, table.begin, 0, 0), table.begin, table.end


def _differs(meta, frame):
    """The first column where frame's columns or dtypes differ from meta's."""
    for n in range(max(len(meta.columns), len(frame.columns))):
        ours = (meta.columns[n], str(meta.dtypes.iloc[n])) if n < len(meta.columns) else None
        theirs = (frame.columns[n], str(frame.dtypes.iloc[n])) if n < len(frame.columns) else None
        if ours != theirs:
            return ours, theirs
    return None


def _with_path(frame, path, dtype):
    import pandas as pd
    frame["path"] = pd.Categorical([path] * len(frame), dtype=dtype)
    return frame


class _Partition:
    """Reads one record range of one table (None, None: the whole table,
    which then raises what read_table raises)."""

    def __init__(self, read_table, options, path_dtype):
        self.read_table, self.options, self.path_dtype = read_table, options, path_dtype

    def __call__(self, part):
        path, start, stop = part
        frame = self.read_table(path, start=start, stop=stop, **self.options)
        if self.path_dtype is not None:
            frame = _with_path(frame, os.fsdecode(path), self.path_dtype)
        return frame


def _records(whole, checked):
    """The records start= and stop= choose of `whole`, as slices count them."""
    chosen = range(whole)[slice(checked["start"], checked["stop"])]
    return chosen.start, max(chosen.start, chosen.stop)


def to_dask(read_table, paths, chunksize, path, given, checked):
    """`given`: read_table's options as the caller gave them, for the
    partitions; `checked`: the same checked, for the headers read here."""
    if not isinstance(given["memo"], (type(None), str, bytes, os.PathLike)):
        raise TypeError("memo must be a path for to_dask: each worker opens it")
    dd = _dask()
    import pandas as pd
    tables = _paths(paths)
    meta, begin, end = _layout(tables[0], checked)
    layout = _udfdll.fields(source(tables[0], "paths"))[0]
    names = [os.fsdecode(t) for t in tables]
    path_dtype = pd.CategoricalDtype(sorted(set(names))) if path else None
    parts = [(tables[0], s, min(s + chunksize, end)) for s in range(begin, end, chunksize)]
    for table in tables[1:]:
        # The header alone where its fields are the first table's to the
        # byte; else the columns a read of it would give, compared.
        try:
            fields, whole = _udfdll.fields(source(table, "paths"))
            begin, end = _records(whole, checked)
            if fields != layout:
                frame, begin, end = _layout(table, checked)
                differs = _differs(meta, frame)
                if differs:
                    raise _Differs(f"{os.fsdecode(table)}: its fields differ from {names[0]}'s: "
                                   f"{differs[1]} where {names[0]} has {differs[0]}")
        except _Differs as e:
            raise ValueError(str(e)) from None
        except (OSError, ValueError):
            parts.append((table, None, None))  # its partition raises it, as read_table does
            continue
        parts += [(table, s, min(s + chunksize, end)) for s in range(begin, end, chunksize)]
    if path_dtype is not None:
        meta = _with_path(meta, names[0], path_dtype)
    if not parts:  # no records anywhere: one partition of none
        parts = [(tables[0], 0, 0)]
    options = {k: v for k, v in given.items() if k not in ("start", "stop")}
    reader = _Partition(read_table, options, path_dtype)
    return dd.from_map(reader, parts, meta=meta, enforce_metadata=False)


class _Differs(Exception):
    pass
