"""The package as tools see it: version, names, stub, signatures, warning
classes; and each argument of the wrong type or value refused by name."""
import ast
import inspect
import os
import re
import warnings

import pandas as pd
import pytest

import udfdll
from conftest import FIXTURES, SOURCE, dbase3

PEOPLE = os.path.join(FIXTURES, "people.dbf")
FUNCTIONS = ["read_table", "iter_tables", "describe", "to_dask"]


def project_version():
    text = open(os.path.join(SOURCE, "CMakeLists.txt")).read()
    return re.search(r"project\(UDF-DLL VERSION ([0-9.]+)", text).group(1)


def test_version_and_names():
    assert udfdll.__version__ == project_version()
    assert sorted(udfdll.__all__) == sorted(set(udfdll.__all__))
    for name in udfdll.__all__:
        assert hasattr(udfdll, name), name
    package = os.path.dirname(udfdll.__file__)
    assert os.path.exists(os.path.join(package, "py.typed"))


def stub_functions():
    path = os.path.join(os.path.dirname(udfdll.__file__), "__init__.pyi")
    tree = ast.parse(open(path).read())
    return {node.name: node for node in tree.body if isinstance(node, ast.FunctionDef)}


@pytest.mark.parametrize("name", FUNCTIONS)
def test_stub_matches_the_signature(name):
    stub = stub_functions()[name].args
    sig = inspect.signature(getattr(udfdll, name))
    assert [a.arg for a in stub.args] == list(sig.parameters)
    defaults = [ast.literal_eval(d) for d in stub.defaults]
    have = [p.default for p in sig.parameters.values() if p.default is not inspect.Parameter.empty]
    assert defaults == have
    assert all(a.annotation is not None for a in stub.args)
    # the help lists every option the signature has
    doc = getattr(udfdll, name).__doc__
    assert all(f"  {p} " in doc for p in list(sig.parameters)[1:]), doc


def test_warning_classes_filter_by_kind(write_table):
    assert issubclass(udfdll.DBFWarning, UserWarning)
    kinds = [udfdll.MendedHeaderWarning, udfdll.UndecodableTextWarning,
             udfdll.UnrepresentableValueWarning, udfdll.RenamedColumnWarning,
             udfdll.MissingMemoWarning]
    assert all(issubclass(k, udfdll.DBFWarning) for k in kinds)
    path = write_table(dbase3([("N", "N", 3, 0), ("T", "C", 2, 0), ("t", "C", 1, 0)],
                              [(b"abc", b"\x81a", b"x")]))
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        warnings.simplefilter("ignore", udfdll.UndecodableTextWarning)
        udfdll.read_table(path, encoding="cp1252")
    assert sorted(w.category.__name__ for w in said) == \
        ["RenamedColumnWarning", "UnrepresentableValueWarning"]


# Each wrong argument: the error, and words it must hold (the argument's name).
WRONG = [
    (dict(start=1.5), TypeError, "start must be an int or None, not float"),
    (dict(start="1"), TypeError, "start must be an int or None, not str"),
    (dict(stop=True), TypeError, "stop must be an int or None, not bool"),
    (dict(columns=[1]), TypeError, "columns must be a field name or a list of field names, not int"),
    (dict(columns=5), TypeError, "columns must be .* not int"),
    (dict(dates={"a"}), TypeError, "dates must be .* not set"),
    (dict(categories=True), TypeError, "categories must be .* not bool"),
    (dict(categories={"NAME": "category"}), TypeError, r"categories\['NAME'\] must be a pandas"),
    (dict(categories=["AGE"]), TypeError, "categories: AGE is of type N"),
    (dict(categories=["BORN"]), TypeError, "categories: BORN is of type D"),
    (dict(categories=["ACTIVE"]), TypeError, "categories: ACTIVE is of type L"),
    (dict(recno=1), TypeError, "recno must be True or False, not int"),
    (dict(encoding=850), TypeError, "encoding must be a str or None, not int"),
    (dict(deleted="some"), ValueError, "deleted must be one of 'skip', 'only', 'all', not 'some'"),
    (dict(deleted=None), TypeError, "deleted must be a str"),
    (dict(nrows=-1), ValueError, "nrows must be 0 or more, not -1"),
    (dict(nrows=2.0), TypeError, "nrows must be an int"),
    (dict(currency="euro"), ValueError, "currency must be one of"),
    (dict(dates_out_of_range="keep"), ValueError, "dates_out_of_range must be one of"),
    (dict(invalid="drop"), ValueError, "invalid must be one of"),
    (dict(errors="ignore"), ValueError, "errors must be one of"),
    (dict(encoding_errors="ignore"), ValueError, "encoding_errors must be one of"),
    (dict(memo=3), TypeError, "memo must be a path or a binary file object, not int"),
    (dict(memo_missing="warn"), ValueError, "memo_missing must be one of"),
    (dict(encoding="klingon"), ValueError, r"klingon \(from encoding=\)"),
    (dict(nope=1), TypeError, "unexpected keyword argument 'nope'"),
]


@pytest.mark.parametrize("options, error, words", WRONG, ids=[str(w[0]) for w in WRONG])
def test_wrong_arguments_name_themselves(options, error, words):
    with pytest.raises(error, match=words) as raised:
        udfdll.read_table(PEOPLE, **options)
    assert "C++" not in str(raised.value) and "cast" not in str(raised.value)


@pytest.mark.parametrize("call, error, words", [
    (lambda: udfdll.iter_tables(PEOPLE, chunksize=0), ValueError, "chunksize must be a positive"),
    (lambda: udfdll.iter_tables(PEOPLE, chunksize="2"), TypeError, "chunksize must be an int"),
    (lambda: udfdll.read_table(3), TypeError, "path must be a path .* not int"),
    (lambda: udfdll.describe(None), TypeError, "path must be a path .* not NoneType"),
    (lambda: udfdll.read_table(open(PEOPLE, encoding="latin-1")), TypeError, "binary"),
])
def test_wrong_sources_and_chunk_sizes(call, error, words):
    with pytest.raises(error, match=words):
        call()


@pytest.mark.parametrize("start, stop, rows", [
    (None, 10**30, 4), (-10**30, None, 4), (10**30, None, 0), (1, -1, 2), (-3, None, 3),
    (None, 0, 0), (3, 1, 0),
])
def test_start_and_stop_count_as_slices_do(start, stop, rows):
    df = udfdll.read_table(PEOPLE, start=start, stop=stop, deleted="all")
    assert len(df) == rows == len(range(4)[slice(start, stop)])


@pytest.mark.parametrize("name, text", [
    ("latin-1", "\xe9"), ("latin_1", "\xe9"), ("utf_8", "\ufffd"), ("cp1252", "\xe9"),
    ("koi8_r", "\u0418"), ("KOI8-R", "\u0418"), ("mac_roman", "\u00c8"), ("macroman", "\u00c8"),
    ("iso8859_5", "\u0449"), ("850", "\u00da"), ("cp437", "\u0398"),
])
def test_python_codec_names(write_table, name, text):
    if name != "utf_8" and not name.isdigit():
        assert b"\xe9".decode(name) == text
    path = write_table(dbase3([("T", "C", 1, 0)], [(b"\xe9",)]))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", udfdll.UndecodableTextWarning)
        assert udfdll.read_table(path, encoding=name)["T"][0] == text


def test_strict_encoding_errors(write_table):
    path = write_table(dbase3([("T", "C", 2, 0)], [(b"\x81a",)]))
    with pytest.raises(UnicodeDecodeError, match="field T: 1 value holds bytes"):
        udfdll.read_table(path, encoding="cp1252", encoding_errors="strict")


def test_bytes_paths_in_any_encoding(tmp_path):
    data = open(PEOPLE, "rb").read()
    folder = os.fsencode(str(tmp_path))
    for name in (b"caf\xe9.dbf", "café.dbf".encode(), b"\xff\xfe.dbf"):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        assert len(udfdll.read_table(path)) == 3
        assert len(udfdll.read_table(os.fsdecode(path))) == 3
        assert udfdll.describe(path)["fields"] == udfdll.describe(PEOPLE)["fields"]
    with pytest.raises(FileNotFoundError) as missing:
        udfdll.read_table(os.path.join(folder, b"gon\xe9.dbf"))
    assert missing.value.filename == os.fsdecode(os.path.join(folder, b"gon\xe9.dbf"))


def test_describe_names_the_argument_that_chose_the_code_page():
    facts = udfdll.describe(PEOPLE, encoding="cp850")
    assert (facts["code_page"], facts["code_page_from"]) == (850, "encoding=")


def test_path_like(tmp_path):
    import pathlib
    assert len(udfdll.read_table(pathlib.Path(PEOPLE))) == 3
    assert isinstance(udfdll.read_table(PEOPLE), pd.DataFrame)
