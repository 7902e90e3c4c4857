"""Archives of call-record files read on a Dask cluster.

``read_records`` builds a ``dask.dataframe`` with one partition per file, or per 64 MiB of
blocks of a larger file, its columns typed as orvalo.read_frame() types them, so that the workers of a cluster (a laptop's local cluster or a
``distributed`` scheduler with workers on many machines) read an archive in parallel. Every
worker decodes with this module, so it must be installed where the workers run, and the files
must be readable there under the same paths.

With ``pseudonymize``, each worker reads the key file itself: the key never travels between the
machines, so the file (mode 0600) must exist under that path on every worker.
"""

import glob as _glob
import os as _os

import orvalo as _orvalo
from orvalo import _orvalo as _native

__all__ = ["read_records", "PARTITION_BYTES"]

#: The most bytes of blocks one partition reads.
PARTITION_BYTES = 64 * 1024 * 1024


def _paths(paths_or_glob):
    if isinstance(paths_or_glob, (str, bytes, _os.PathLike)):
        pattern = _os.fspath(paths_or_glob)
        paths = sorted(_glob.glob(pattern)) if _glob.has_magic(pattern) else [pattern]
    else:
        paths = [_os.fspath(p) for p in paths_or_glob]
    if not paths:
        raise FileNotFoundError(f"no call-record files match {paths_or_glob!r}")
    return paths


# The dtypes of the typed columns; the others are categories.
_DTYPES = {"block": "uint32", "record": "uint8", "offset": "int64", "damaged": "bool",
           "f6_time": "timedelta64[ns]", "f7_time": "timedelta64[ns]",
           "date": "datetime64[ns]", "start": "datetime64[ns]"}


def _meta(columns):
    """An empty frame of the partitions' columns and dtypes, the categories unknown: each
    partition has its own."""
    import pandas
    from dask.dataframe.utils import clear_known_categories

    data = {"file": pandas.Series(pandas.Categorical([]))}
    for name in columns:
        data[name] = pandas.Series([], dtype=_DTYPES.get(name, "category"))
    return clear_known_categories(pandas.DataFrame(data))


class _ReadPart:
    """Reads one partition, (path, first block, block count), as a frame. Dask may ask it for
    fewer columns (``frame["f5"].value_counts()`` needs one): those not asked for are never
    built."""

    def __init__(self, options, columns, year, with_file=True):
        self._options = options  # input_type, skipped, tables, mask_numbers, key file
        self._columns = list(columns)
        self._year = year
        self._with_file = with_file

    @property
    def columns(self):
        return (["file"] if self._with_file else []) + self._columns

    def project_columns(self, columns):
        wanted = set(columns)
        return _ReadPart(self._options, [c for c in self._columns if c in wanted], self._year,
                         "file" in wanted)

    def __call__(self, part):
        import numpy
        import pandas

        path, first_block, block_count = part
        frame = _orvalo._frame(path, *self._options, first_block, block_count,
                               columns=self._columns, year=self._year)
        if self._with_file:
            frame.insert(0, "file", pandas.Categorical.from_codes(
                numpy.zeros(len(frame), dtype="int8"), categories=[_os.fsdecode(path)]))
        return frame


def read_records(paths_or_glob, input_type="ebcdic", skipped=False, tables=None,
                 mask_numbers=None, pseudonymize=None, partition_bytes=PARTITION_BYTES,
                 columns=None, year=None):
    """A dask DataFrame of the records of every file, in the order of the files.

    ``paths_or_glob`` is a list of paths or one path or glob pattern ("/archive/2026-*/*.cdr").
    The columns are ``file`` (the path, a category) and then those of orvalo.read_frame(), typed
    as it types them (``columns`` and ``year`` as there); the other arguments are as there.
    Each file is cut into partitions of whole blocks of about ``partition_bytes``, every one
    read by the same C++ code. Nothing is read until the frame is computed; the sizes of the
    files are taken now, to cut them into partitions. The categories of the text columns are
    the partitions' own: Dask knows them as unknown until it computes them. Only the columns a
    computation uses are read.
    """
    import dask.dataframe

    if mask_numbers is not None and pseudonymize is not None:
        raise ValueError("mask_numbers and pseudonymize exclude each other")
    if input_type not in ("ebcdic", "ascii"):
        raise ValueError(f'input_type takes "ebcdic" or "ascii", not "{input_type}"')
    chosen = _orvalo._chosen_columns(columns, year)
    if year is None and ("date" in chosen or "start" in chosen):
        raise ValueError("the columns date and start need year=: the fields carry none")
    blocks_per_part = max(1, partition_bytes // _native.BLOCK_SIZE)
    key = None if pseudonymize is None else _os.fspath(pseudonymize)
    tables = None if tables is None else _os.fspath(tables)
    parts = []
    for path in _paths(paths_or_glob):
        blocks = _os.stat(path).st_size // _native.BLOCK_SIZE
        for first in range(0, max(blocks, 1), blocks_per_part):
            parts.append((path, first, blocks_per_part))
    read = _ReadPart((input_type, skipped, tables, mask_numbers, key), chosen, year)
    return dask.dataframe.from_map(read, parts, meta=_meta(chosen), enforce_metadata=False,
                                   label="read-records")
