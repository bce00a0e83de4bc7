"""The options of read_table, iter_tables and describe, declared once: each
one's name, default, type (as the stub writes it), check and help. The
functions' signatures, the stub and the help text are made from this list,
and the extension receives the checked values by these names."""
import codecs
import operator
import os
from typing import Any, Callable, NamedTuple

_NO_DEFAULT = object()


class Option(NamedTuple):
    name: str
    default: Any
    annotation: str
    check: Callable[[str, Any], Any]  # (name, value) -> value for the extension
    doc: str


def _kind(value):
    return type(value).__name__


def _names(name, value):
    """None, one field name, or a list (any sequence) of them."""
    if value is None:
        return None
    if isinstance(value, str):
        return [value]
    if isinstance(value, (list, tuple)) and all(isinstance(v, str) for v in value):
        return list(value)
    bad = next((v for v in value if not isinstance(v, str)), value) \
        if isinstance(value, (list, tuple)) else value
    raise TypeError(f"{name} must be a field name or a list of field names, "
                    f"not {_kind(bad)}")


def _one_of(*words):
    def check(name, value):
        if not isinstance(value, str):
            raise TypeError(f"{name} must be a str, one of {', '.join(map(repr, words))}; "
                            f"not {_kind(value)}")
        if value not in words:
            raise ValueError(f"{name} must be one of {', '.join(map(repr, words))}, "
                             f"not {value!r}")
        return value
    return check


def _flag(name, value):
    if not isinstance(value, bool):
        raise TypeError(f"{name} must be True or False, not {_kind(value)}")
    return value


# Records past 2**62 are no table's: slice bounds beyond it are the end.
_FAR = 1 << 62


def _bound(name, value):
    if value is None:
        return None
    if isinstance(value, bool):
        raise TypeError(f"{name} must be an int or None, not bool")
    try:
        n = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an int or None, not {_kind(value)}") from None
    return max(-_FAR, min(_FAR, n))


def _count(name, value):
    if value is None:
        return None
    n = _bound(name, value)
    if n < 0:
        raise ValueError(f"{name} must be 0 or more, not {value}")
    return n


def _positive(name, value):
    n = _bound(name, value)
    if n is None or n <= 0:
        raise ValueError(f"{name} must be a positive int, not {value}")
    return n


# Python's canonical codec names where the system's converter spells them
# otherwise.
_CONVERTER_NAMES = {"mac-roman": "macintosh", "mac-cyrillic": "mac_cyrillic",
                    "mac-latin2": "mac_latin2", "mac-greek": "mac_greek"}


def _encoding(name, value):
    """A Python codec name as the converter knows it; other names (a code
    page number, "ANSI 1251", "raw") go through as given."""
    if value is None:
        return ""
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a str or None, not {_kind(value)}")
    if value == "raw":
        return value
    try:
        canonical = codecs.lookup(value).name
    except LookupError:
        return value
    return _CONVERTER_NAMES.get(canonical, canonical)


def _categories(name, value):
    """None, "auto", field names, or a dict of field names to a
    pandas.CategoricalDtype (or None: the categories the table holds)."""
    if value is None or value == "auto":
        return value
    if isinstance(value, str) and value != "auto":
        return [(value, None)]
    if isinstance(value, dict):
        import pandas
        out = []
        for field, dtype in value.items():
            if not isinstance(field, str):
                raise TypeError(f"{name}: a key must be a field name, not {_kind(field)}")
            if dtype is not None and not isinstance(dtype, pandas.CategoricalDtype):
                raise TypeError(f"{name}[{field!r}] must be a pandas.CategoricalDtype or None, "
                                f"not {_kind(dtype)}")
            if dtype is not None and dtype.categories is None:
                dtype = None
            out.append((field, dtype))
        return out
    if isinstance(value, (list, tuple)):
        return [(f, None) for f in _names(name, value)]
    raise TypeError(f'{name} must be None, "auto", field names or a dict of them, '
                    f"not {_kind(value)}")


def _memo(name, value):
    """None, a path, or a binary file object."""
    if value is None or isinstance(value, (str, bytes, os.PathLike)) or hasattr(value, "read"):
        return value
    raise TypeError(f"{name} must be a path or a binary file object, not {_kind(value)}")


SOURCE = Option(
    "path", _NO_DEFAULT, "Source", None,
    "a path (str, bytes in the file system's encoding, os.PathLike) or a binary\n"
    "file object (an open file, io.BytesIO, a zipfile member, gzip.open(...))")
CHUNKSIZE = Option("chunksize", 100_000, "int", _positive,
                   "the most records a chunk holds")
ENCODING = Option(
    "encoding", None, "str | None", _encoding,
    "the code page of the text, as Python names codecs (\"cp850\", \"latin-1\",\n"
    "\"utf_8\", \"koi8_r\") or as a number (\"1252\"); None takes a .cpg file\n"
    "beside the table, the language driver, or a sample of the text; \"raw\"\n"
    "gives bytes")

READ = [
    Option("columns", None, "str | Sequence[str] | None", _names,
           "field names to read (in any case); unknown ones raise ValueError\n"
           "before anything is read"),
    Option("dates", None, "str | Sequence[str] | None", _names,
           "C fields of 3 bytes holding packed dates -> datetime64[ns]"),
    Option("memos", None, "str | Sequence[str] | None", _names,
           "C fields of 6 bytes or more holding DBV pointers -> str, the memo text\n"
           "from the .dbv file beside the table (or memo=)"),
    Option("deleted", "skip", 'Literal["skip", "only", "all"]', _one_of("skip", "only", "all"),
           "which records: those not deleted, only deleted ones, or all"),
    ENCODING,
    Option("encoding_errors", "replace", 'Literal["replace", "strict"]',
           _one_of("replace", "strict"),
           "bytes the code page lacks: U+FFFD with a warning, or UnicodeDecodeError"),
    Option("start", None, "int | None", _bound,
           "the first record in the file, from 0, as slices count (deleted ones\n"
           "included; negative counts from the end)"),
    Option("stop", None, "int | None", _bound,
           "the record to stop before, as slices count; past the end is the end"),
    Option("nrows", None, "int | None", _count,
           "read at most this many records (after deleted= chose them)"),
    Option("recno", False, "bool", _flag,
           "index the rows by record number (from 1, as udf shows it); else a\n"
           "RangeIndex that continues from chunk to chunk"),
    Option("categories", None,
           'Literal["auto"] | str | Sequence[str] | Mapping[str, CategoricalDtype | None] | None',
           _categories,
           "text fields read as pandas Categorical, with one CategoricalDtype in\n"
           "every chunk: given in a dict, else the table's values (one more pass);\n"
           "\"auto\" takes the text fields whose values repeat in the first records;\n"
           "a field that is not text is a TypeError"),
    Option("currency", "float", 'Literal["float", "decimal"]', _one_of("float", "decimal"),
           "Y fields as float64 or decimal.Decimal"),
    Option("dates_out_of_range", "NaT", 'Literal["NaT", "object"]', _one_of("NaT", "object"),
           "dates outside 1677-2262 (what datetime64[ns] holds): NaT, counted in\n"
           "a warning; or \"object\": the column holds datetime.date (datetime.datetime\n"
           "for T and @) in every chunk"),
    Option("invalid", "missing", 'Literal["missing", "text"]', _one_of("missing", "text"),
           "bytes that are no value of their type (\"abc\" in a number): missing,\n"
           "counted in a warning; or \"text\": N, F, D and L columns hold their text\n"
           "as stored (str), for rescuing a table"),
    Option("errors", "warn", 'Literal["warn", "raise"]', _one_of("warn", "raise"),
           "a value that cannot be represented (invalid bytes, a date out of\n"
           "range, a missing memo): a warning, or ValueError with nothing returned"),
    Option("memo", None, "str | bytes | os.PathLike[str] | os.PathLike[bytes] | BinaryIO | None",
           _memo,
           "the memo file (.dbt, .fpt, or .dbv for memos=) where the table is not\n"
           "read from a path; None finds it beside the table"),
    Option("memo_missing", "raise", 'Literal["raise", "ignore"]', _one_of("raise", "ignore"),
           "a memo file the table needs and lacks: FileNotFoundError, or missing\n"
           "values with one warning"),
]

SIGNATURES = {
    "read_table": [SOURCE] + READ,
    "iter_tables": [SOURCE, CHUNKSIZE] + READ,
    "describe": [SOURCE, ENCODING],
    "to_dask": [
        Option("paths", _NO_DEFAULT,
               "str | bytes | os.PathLike[str] | os.PathLike[bytes] | Sequence[str | bytes | "
               "os.PathLike[str] | os.PathLike[bytes]]", None,
               "a table's path, a glob (\"extracts/*.dbf\"), or a list of either"),
        Option("chunksize", 1_000_000, "int", _positive,
               "the most records a partition holds"),
        Option("path", False, "bool", _flag,
               "add the table's path as a categorical column \"path\""),
    ] + [o for o in READ if o.name != "nrows"],
}

RETURNS = {"read_table": "pandas.DataFrame", "iter_tables": "Chunks", "describe": "dict[str, Any]",
           "to_dask": "dask.dataframe.DataFrame"}


def check(function, given):
    """The keyword arguments of `function` checked: a dict for the extension."""
    out = {}
    for option in SIGNATURES[function][1:]:
        out[option.name] = option.check(option.name, given[option.name])
    return out


def signature(function):
    import inspect
    params = [inspect.Parameter(
        o.name, inspect.Parameter.POSITIONAL_OR_KEYWORD,
        default=inspect.Parameter.empty if o.default is _NO_DEFAULT else o.default,
        annotation=o.annotation) for o in SIGNATURES[function]]
    return inspect.Signature(params, return_annotation=RETURNS[function])


def options_help(function):
    lines = []
    for option in SIGNATURES[function]:
        first, *rest = option.doc.split("\n")
        lines.append(f"  {option.name:<18} {first}")
        lines += [f"  {'':<18} {line}" for line in rest]
    return "\n".join(lines)
