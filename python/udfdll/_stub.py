"""Writes the package's stub (__init__.pyi) from the options' one list:
python3 _stub.py OUT. Run by the build; nothing imports it."""
import os
import runpy
import sys
import types

_HEAD = '''# Made by the build from udfdll/_options.py.
import os
from typing import Any, BinaryIO, Iterator, Literal, Mapping, Sequence

import dask.dataframe
from pandas import CategoricalDtype, DataFrame

Source = str | bytes | os.PathLike[str] | os.PathLike[bytes] | BinaryIO

__version__: str
__all__: list[str]

class DBFWarning(UserWarning): ...
class MendedHeaderWarning(DBFWarning): ...
class MissingMemoWarning(DBFWarning): ...
class RenamedColumnWarning(DBFWarning): ...
class UndecodableTextWarning(DBFWarning): ...
class UnrepresentableValueWarning(DBFWarning): ...

class Chunks(Iterator[DataFrame]):
    def __iter__(self) -> Chunks: ...
    def __next__(self) -> DataFrame: ...
    def __len__(self) -> int: ...
    def close(self) -> None: ...
    def __enter__(self) -> Chunks: ...
    def __exit__(self, *exc: object) -> None: ...

def call(name: str, *args: Any) -> Any: ...
'''

_RETURNS = {"pandas.DataFrame": "DataFrame"}


def stub(options):
    out = [_HEAD]
    for function, params in options.SIGNATURES.items():
        args = []
        for o in params:
            default = "" if o.default is options._NO_DEFAULT else f" = {o.default!r}"
            args.append(f"    {o.name}: {o.annotation}{default},")
        returns = options.RETURNS[function]
        out.append(f"def {function}(\n" + "\n".join(args) +
                   f"\n) -> {_RETURNS.get(returns, returns)}: ...\n")
    return "\n".join(out)


if __name__ == "__main__":
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "_options.py")
    module = types.SimpleNamespace(**runpy.run_path(here))
    with open(sys.argv[1] + ".new", "w", encoding="utf-8") as f:
        f.write(stub(module))
    os.replace(sys.argv[1] + ".new", sys.argv[1])
