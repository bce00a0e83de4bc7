"""udfdll.call against `udf call`: the same function and arguments give the
same values; errors as Python raises them; the runtime loads only for call."""
import datetime
import glob
import os
import shutil
import subprocess
import sys

import pytest

import udfdll
from conftest import FIXTURES, UDF

# A function, its arguments from Python, the same as udf call's words.
CASES = [
    ("UDF_Char2Hex", [b"\x00\xff"], ["x00FF"]),
    ("UDF_Char2Hex", ["\xe9t\xe9"], ["xE974E9"]),
    ("UDF_Hex2Dec", ["0A"], ["0A"]),
    ("UDF_Hex2Dec", ["G1"], ["G1"]),
    ("UDF_GetReversedString", [b"\x00\xe9\xff"], ["x00E9FF"]),
    ("UDF_GetHexaAndBits", [-7, True], ["-7", ".T."]),
    ("UDF_GetHexaAndBits", [3.25, False], ["3.25", ".F."]),
    ("UDF_GetHexaAndBits", [2.0, True], ["2.0", ".T."]),
    ("UDF_GetHexaAndBits", [3000000000, True], ["3000000000", ".T."]),
    ("UDF_GetHexaAndBits", [None, True], ["NIL", ".T."]),
    ("UDF_GetHexaAndBits", [b"\xbe\xc0\xa1", False], ['x"BEC0A1"', ".F."]),
    ("UnPackDate", [b"\xbe\xc0\xa1"], ['x"BEC0A1"']),
    ("UNPACKDATE", [b"\x80\x80\x80"], ['x"808080"']),
    ("_Bytes2Date", ["101111101100000010100001"], ['"101111101100000010100001"']),
    ("ATAD", [datetime.date(2024, 3, 15)], ["0d20240315"]),
    ("DBVConvertPointer", [b"\x00\x00\x00\x00\x01\x00"], ['x"000000000100"']),
    ("InsertUnderscore", ["abc", None], ["abc", "NIL"]),
    ("dummy", [], []),
    ("MySplitPath", ["C:\\data\\people.dbf"], ["C:\\data\\people.dbf"]),
]


def value_of(literal):
    """A literal udf call prints, as the Python value call gives for it."""
    if literal == "NIL":
        return None
    if literal in (".T.", ".F."):
        return literal == ".T."
    if literal.startswith('x"'):
        return bytes.fromhex(literal[2:-1]).decode("latin-1")
    if literal.startswith('"'):
        return literal[1:-1]
    return float(literal) if "." in literal else int(literal)


def udf_call(words):
    out = subprocess.run([UDF, "call", *words], capture_output=True, check=False)
    lines = out.stdout.decode("latin-1").splitlines()
    return out.returncode, [value_of(line.split(" = ", 1)[-1]) for line in lines], out.stderr


@pytest.mark.parametrize("name,args,words", CASES, ids=[f"{c[0]}{c[2]}" for c in CASES])
def test_call_gives_what_udf_call_prints(name, args, words):
    status, printed, _ = udf_call([name, *words])
    assert status == 0
    result = udfdll.call(name, *args)
    assert (list(result) if isinstance(result, tuple) else [result]) == printed
    assert type(result) is (tuple if len(printed) > 1 else type(printed[0]))


def test_by_reference_outputs_come_after_the_result():
    assert udfdll.call("MySplitPath", "C:\\data\\people.dbf") == \
        (None, "C:", "\\data\\", "people", ".dbf")


def test_unknown_name_is_a_value_error_with_the_nearest():
    status, _, stderr = udf_call(["UDF_Char2Hx", "a"])
    assert status == 2 and b"did you mean UDF_Char2Hex?" in stderr
    with pytest.raises(ValueError, match=r"unknown function UDF_Char2Hx \(did you mean "
                                         r"UDF_Char2Hex\?\)"):
        udfdll.call("UDF_Char2Hx", "a")


def test_runtime_error_is_a_runtime_error_with_its_text():
    status, printed, stderr = udf_call(["UnPack3Bytes2Date", "BORN"])
    assert status == 1 and printed == [""]
    with pytest.raises(RuntimeError) as raised:
        udfdll.call("UnPack3Bytes2Date", "BORN")
    # One line per error the runtime raised, as udf prints them.
    assert str(raised.value).splitlines() == \
        [line.removeprefix("udf: error: ") for line in stderr.decode().splitlines()]
    # The error went with the call that raised it.
    assert udfdll.call("UDF_Hex2Dec", "0A") == 10


@pytest.mark.parametrize("args,error,match", [
    ([[1, 2]], TypeError, "argument 1: list is none of"),
    ([2**63 + 1], ValueError, "argument 1: 9223372036854775809 is past a double's digits"),
    (["\u20ac"], UnicodeEncodeError, "latin-1"),
    ([b"x" * (33 << 20), False], ValueError, "UDF_GetHexaAndBits: its result could take"),
])
def test_arguments_refused_before_the_call(args, error, match):
    with pytest.raises(error, match=match):
        udfdll.call("UDF_GetHexaAndBits", *args)


def run_from(folder, code):
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_LIBRARY_PATH")}
    return subprocess.run([sys.executable, "-c", code], cwd=folder, env=env, capture_output=True,
                          text=True, check=False)


@pytest.mark.parametrize("beside,missing", [
    (["_udfdll_call.*"], "libudfrt"),
    (["_udfdll_call.*", "libudfrt.so*"], "UDF-DLL"),
])
def test_a_missing_library_is_an_os_error_naming_it(tmp_path, beside, missing):
    package = os.path.dirname(udfdll.__file__)
    shutil.copytree(package, tmp_path / "udfdll")
    for pattern in beside:
        for f in glob.glob(os.path.join(os.path.dirname(package), pattern)):
            shutil.copy(f, tmp_path)
    if shutil.which("ldconfig") and missing.encode() in subprocess.run(
            ["ldconfig", "-p"], capture_output=True, check=False).stdout:
        pytest.skip(f"{missing} is installed on this system")
    out = run_from(tmp_path, """
import udfdll
assert len(udfdll.read_table(%r)) == 3
try:
    udfdll.call("dummy")
except OSError as e:
    print(e)
""" % os.path.join(FIXTURES, "people.dbf"))
    assert out.returncode == 0, out.stderr
    assert missing in out.stdout
