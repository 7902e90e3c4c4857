"""Call-record files read in Python with exactly the converter's rules.

Files of 2048-byte blocks (an 8-byte header and 34 records of 60 bytes, EBCDIC or ASCII) are
decoded by the same library as ``orvalo --convert``: every record comes with its block and
record numbers (counted from 1), its offset in the file, the 14 fields as the converter's CSV
writes them (``f1`` … ``f14``) and the check's reasons for its problems.

Numbers in fields 3 and 4 can be kept private, as on the command line: ``mask_numbers=N`` turns
every digit after the first N into "X"; ``pseudonymize=KEYFILE`` turns each number into a token
of as many digits, the same for the same number under the same key (``orvalo --new-key``
writes one). The two exclude each other.

The translation tables are looked for as the converter looks for them: in ``tables`` when it is
given, else the current directory, the installed ``share/orvalo``, then beside this module.
"""

import gc as _gc
import json as _json
import os as _os

from . import _orvalo

__all__ = ["read", "read_frame", "decode_blocks", "check", "COLUMNS"]

#: The columns of every record, in order.
COLUMNS = ["block", "record", "offset"] + [f"f{n}" for n in range(1, 15)] + ["problems"]

_loaded_from = None


def _use_tables(tables, input_type):
    """Loads the translation tables, once per folder asked for, where EBCDIC needs them."""
    global _loaded_from
    if input_type != "ebcdic":
        return
    here = _os.path.dirname(_os.path.abspath(__file__))
    if tables is not None:
        folders = [_os.fspath(tables)]
    else:
        # <prefix>/lib/python3/dist-packages/orvalo → <prefix>/share/orvalo
        prefix = _os.path.normpath(_os.path.join(here, "..", "..", "..", ".."))
        folders = ["", _os.path.join(prefix, "share", "orvalo"), here]
    if folders != _loaded_from:
        _orvalo.load_tables(folders)
        _loaded_from = folders


def _key_path(pseudonymize):
    return None if pseudonymize is None else _os.fspath(pseudonymize)


def read(path, input_type="ebcdic", skipped=False, tables=None, mask_numbers=None,
         pseudonymize=None):
    """Iterates over the records of the file at ``path``, one dict each.

    Each dict has the keys ``block``, ``record``, ``offset``, ``f1`` … ``f14`` and
    ``problems`` (a list of reasons). Records left out (field 1 "F") are given only with
    ``skipped=True``. The file is read a few hundred kilobytes at a time, so memory stays flat
    whatever its size. A trailing part shorter than a block is not read.

    Raises FileNotFoundError or PermissionError for a file that cannot be opened, ValueError
    for a file that is not a regular file, a missing table or a bad argument.
    """
    _use_tables(tables, input_type)
    return _orvalo.RecordReader(_os.fspath(path), input_type, skipped, mask_numbers,
                                _key_path(pseudonymize))


def _frame(path, input_type, skipped, tables, mask_numbers, pseudonymize, first_block=0,
           block_count=-1):
    try:
        import pandas
    except ImportError as error:
        raise ImportError("orvalo.read_frame needs pandas (Debian: python3-pandas)") from error
    _use_tables(tables, input_type)
    # Millions of new lists (the problems) would wake the collector over and over, each time
    # to walk every one of them: nothing made here can form a cycle.
    collecting = _gc.isenabled()
    _gc.disable()
    try:
        columns = _orvalo.read_columns(_os.fspath(path), input_type, skipped, mask_numbers,
                                       _key_path(pseudonymize), first_block, block_count)
        return pandas.DataFrame(columns, columns=COLUMNS, copy=False)
    finally:
        if collecting:
            _gc.enable()


def read_frame(path, input_type="ebcdic", skipped=False, tables=None, mask_numbers=None,
               pseudonymize=None):
    """All records of the file at ``path`` as a pandas DataFrame with the columns COLUMNS.

    Takes the same arguments as read(). Raises ImportError when pandas is not installed.
    """
    return _frame(path, input_type, skipped, tables, mask_numbers, pseudonymize)


def decode_blocks(data, input_type="ebcdic", skipped=False, tables=None, mask_numbers=None,
                  pseudonymize=None):
    """The records of whole 2048-byte blocks held in memory (bytes), as read() gives them.

    ``offset`` counts from the start of ``data``. Raises ValueError when ``data`` is not a
    whole number of blocks.
    """
    _use_tables(tables, input_type)
    return _orvalo.decode_blocks(bytes(data), input_type, skipped, mask_numbers,
                                 _key_path(pseudonymize))


def check(paths, input_type="ebcdic", duplicates=True, tables=None, mask_numbers=None,
          pseudonymize=None):
    """Checks one file or several, as ``orvalo --check --report json`` does.

    Returns the JSON report as Python objects (dicts and lists): counts, records per date and
    hour, the problems found and, with ``duplicates``, the records repeated within or across
    the files.
    """
    _use_tables(tables, input_type)
    if isinstance(paths, (str, bytes, _os.PathLike)):
        paths = [paths]
    report = _orvalo.check_json([_os.fspath(p) for p in paths], input_type, duplicates,
                                mask_numbers, _key_path(pseudonymize))
    return _json.loads(report)
