"""to_dask on a real cluster: two worker processes that the test starts and
closes; every partition read by read_table on a worker."""
import os
import shutil
import subprocess
import sys

import distributed
import pandas as pd
import pytest

import udfdll
from conftest import FIXTURES, dbase3

FIELDS = [("NAME", "C", 6, 0), ("N", "N", 5, 0), ("BORN", "D", 8, 0)]


def table(folder, name, count, deleted=()):
    records = [(f"n{i}".ljust(6).encode(), str(i).rjust(5).encode(), b"2024%02d%02d" % (
        i % 12 + 1, i % 28 + 1)) for i in range(count)]
    path = folder / name
    path.write_bytes(dbase3(FIELDS, records, deleted=set(deleted)))
    return str(path)


@pytest.fixture(scope="module")
def cluster():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as c, distributed.Client(c) as client:
        yield client


@pytest.fixture
def tables(tmp_path):
    return [table(tmp_path, "a.dbf", 7), table(tmp_path, "b.dbf", 0),
            table(tmp_path, "c.dbf", 25, deleted=range(3, 20, 4)), table(tmp_path, "d.dbf", 1)]


def expected(paths, **options):
    frames = [udfdll.read_table(p, **options) for p in paths]
    return pd.concat(frames)


@pytest.mark.parametrize("options", [{}, {"recno": True}, {"deleted": "all", "start": 2},
                                     {"columns": ["BORN", "name"]}])
@pytest.mark.parametrize("chunksize", [3, 1000])
def test_a_glob_equals_read_table_on_each(cluster, tables, options, chunksize):
    folder = os.path.dirname(tables[0])
    frame = udfdll.to_dask(os.path.join(folder, "*.dbf"), chunksize=chunksize, **options)
    sizes = [max(0, (7, 0, 25, 1)[i] - options.get("start", 0)) for i in range(4)]
    assert frame.npartitions == sum(-(-s // chunksize) for s in sizes)
    got = cluster.compute(frame).result()
    want = expected(tables, **options)
    if not options.get("recno"):  # each partition's index from 0, as dask's read_csv gives it
        got, want = got.reset_index(drop=True), want.reset_index(drop=True)
    pd.testing.assert_frame_equal(got, want)


def test_the_path_column(cluster, tables):
    got = cluster.compute(udfdll.to_dask(tables, chunksize=5, path=True)).result()
    assert got["path"].dtype == pd.CategoricalDtype(sorted(tables))
    assert got["path"].astype(str).tolist() == \
        [p for p in tables for _ in range(len(udfdll.read_table(p)))]


def test_tables_of_other_fields_refused_before_anything_runs(tmp_path, tables):
    other = tmp_path / "other.dbf"
    other.write_bytes(dbase3([("NAME", "C", 6, 0), ("N", "N", 5, 2), ("BORN", "D", 8, 0)], []))
    with pytest.raises(ValueError, match=r"other.dbf: its fields differ from .*a.dbf's: "
                                         r"\('N', 'float64'\) where .* has \('N', 'Int64'\)"):
        udfdll.to_dask(tables + [str(other)])


def test_a_damaged_table_fails_its_partition(cluster, tmp_path, tables):
    damaged = tmp_path / "damaged.dbf"
    shutil.copy(os.path.join(FIXTURES, "host_notatable.dbf"), damaged)
    frame = udfdll.to_dask(tables + [str(damaged)])
    with pytest.raises(ValueError) as theirs:
        udfdll.read_table(str(damaged))
    with pytest.raises(ValueError) as ours:
        cluster.compute(frame).result()
    assert str(ours.value) == str(theirs.value)


def test_without_dask_the_import_error_names_the_packages():
    code = ("import sys; sys.modules['dask'] = None; import udfdll\n"
            "try:\n    udfdll.to_dask('x.dbf')\nexcept ImportError as e:\n    print(e)")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                         check=True, env=os.environ)
    assert "apt install python3-dask python3-distributed" in out.stdout
