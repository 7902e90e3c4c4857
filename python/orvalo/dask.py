"""Archives of call-record files read on a Dask cluster.

``read_records`` builds a ``dask.dataframe`` with one partition per file, or per 64 MiB of
blocks of a larger file, so that the workers of a cluster (a laptop's local cluster or a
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


def _meta():
    import pandas

    columns = {"file": pandas.Series([], dtype=object)}
    for name in _orvalo.COLUMNS:
        dtype = "int64" if name in ("block", "record", "offset") else object
        columns[name] = pandas.Series([], dtype=dtype)
    return pandas.DataFrame(columns)


def _read_part(path, first_block, block_count, input_type, skipped, tables, mask_numbers,
               pseudonymize):
    frame = _orvalo._frame(path, input_type, skipped, tables, mask_numbers, pseudonymize,
                           first_block, block_count)
    frame.insert(0, "file", path)
    return frame


def read_records(paths_or_glob, input_type="ebcdic", skipped=False, tables=None,
                 mask_numbers=None, pseudonymize=None, partition_bytes=PARTITION_BYTES):
    """A dask DataFrame of the records of every file, in the order of the files.

    ``paths_or_glob`` is a list of paths or one path or glob pattern ("/archive/2026-*/*.cdr").
    The columns are ``file`` (the path) and then those of orvalo.read_frame(); the other
    arguments are as there. Nothing is read until the frame is computed; the sizes of the files
    are taken now, to cut them into partitions.
    """
    import dask
    import dask.dataframe

    if mask_numbers is not None and pseudonymize is not None:
        raise ValueError("mask_numbers and pseudonymize exclude each other")
    if input_type not in ("ebcdic", "ascii"):
        raise ValueError(f'input_type takes "ebcdic" or "ascii", not "{input_type}"')
    blocks_per_part = max(1, partition_bytes // _native.BLOCK_SIZE)
    key = None if pseudonymize is None else _os.fspath(pseudonymize)
    tables = None if tables is None else _os.fspath(tables)
    parts = []
    for path in _paths(paths_or_glob):
        blocks = _os.stat(path).st_size // _native.BLOCK_SIZE
        for first in range(0, max(blocks, 1), blocks_per_part):
            parts.append(dask.delayed(_read_part)(path, first, blocks_per_part, input_type,
                                                  skipped, tables, mask_numbers, key))
    return dask.dataframe.from_delayed(parts, meta=_meta(), verify_meta=False)
