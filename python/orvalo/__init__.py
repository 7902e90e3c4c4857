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
given, else the current directory, the installed ``share/orvalo``, then beside this module. A
reader keeps the tables it started with, whatever later calls load.

A path may be given as ``str`` (names that are not UTF-8 as ``os.listdir`` and ``glob`` give
them), ``bytes`` or any ``os.PathLike``, as ``open()`` takes it; it is always a path ("-" is the
file of that name). Long calls let other Python threads run while they work and stop with
KeyboardInterrupt at Ctrl+C.
"""

import gc as _gc
import json as _json
import os as _os

from . import _orvalo

__all__ = ["read", "read_frame", "read_frames", "decode_blocks", "check", "COLUMNS",
           "TYPED_COLUMNS"]

#: The columns of every record as read() and read_frame(text=True) give them, in order.
COLUMNS = ["block", "record", "offset"] + [f"f{n}" for n in range(1, 15)] + ["problems"]
#: The columns read_frame() can build: COLUMNS, then damaged, f6_time, f7_time, date, start.
TYPED_COLUMNS = list(_orvalo.TYPED_COLUMNS)

# The tables of each list of folders asked for, loaded once; nothing loaded later changes them.
_tables_of = {}


def _tables(tables, input_type):
    """The translation tables where EBCDIC needs them, else None."""
    _check_type("input_type", input_type, str, "a str")
    if input_type != "ebcdic":
        return None
    here = _os.path.dirname(_os.path.abspath(__file__))
    if tables is not None:
        folders = (_path(tables, "tables"),)
    else:
        # <prefix>/lib/python3/dist-packages/orvalo → <prefix>/share/orvalo
        prefix = _os.path.normpath(_os.path.join(here, "..", "..", "..", ".."))
        folders = (b"", _os.fsencode(_os.path.join(prefix, "share", "orvalo")),
                   _os.fsencode(here))
    # Kept by the folders they are in, not by how they were named: the current folder, or a
    # relative name, is another folder after os.chdir.
    resolved = tuple(_os.path.realpath(folder or b".") for folder in folders)
    loaded = _tables_of.get(resolved)
    if loaded is None:
        loaded = _tables_of.setdefault(resolved, _orvalo.load_tables(list(resolved)))
    return loaded


def _check_type(name, value, types, what):
    """TypeError naming the argument, for a value that is not of `types` (bool is no number)."""
    types = types if isinstance(types, tuple) else (types,)
    if not isinstance(value, types) or (isinstance(value, bool) and bool not in types):
        raise TypeError(f"{name} takes {what}, not {type(value).__name__}")


def _path(path, name="path"):
    """A path as the system takes it: the bytes open() would use."""
    _check_type(name, path, (str, bytes, _os.PathLike), "a path (str, bytes or os.PathLike)")
    encoded = _os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError(f"{name}: embedded null byte")
    return encoded


def _key_path(pseudonymize):
    return None if pseudonymize is None else _path(pseudonymize, "pseudonymize")


def _check_mask_numbers(mask_numbers):
    if mask_numbers is not None:
        _check_type("mask_numbers", mask_numbers, int, "a whole number or None")


def _check_reading(skipped, mask_numbers):
    _check_type("skipped", skipped, bool, "True or False")
    _check_mask_numbers(mask_numbers)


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
    _check_reading(skipped, mask_numbers)
    return _orvalo.RecordReader(_path(path), input_type, _tables(tables, input_type), skipped,
                                mask_numbers, _key_path(pseudonymize))


def _pandas():
    try:
        import pandas
    except ImportError as error:
        raise ImportError("orvalo.read_frame needs pandas (Debian: python3-pandas)") from error
    return pandas


def _text_frame(path, input_type, skipped, tables, mask_numbers, pseudonymize, first_block=0,
                block_count=-1):
    """The records as columns of Python objects, one per cell, as the module gave them first."""
    pandas = _pandas()
    loaded = _tables(tables, input_type)
    # Millions of new lists (the problems) would wake the collector over and over, each time
    # to walk every one of them: nothing made here can form a cycle.
    collecting = _gc.isenabled()
    _gc.disable()
    try:
        columns = _orvalo.read_columns(_path(path), input_type, loaded, skipped, mask_numbers,
                                       _key_path(pseudonymize), first_block, block_count)
        return pandas.DataFrame(columns, columns=COLUMNS, copy=False)
    finally:
        if collecting:
            _gc.enable()


#: The years whose every day datetime64[ns] holds.
_YEARS = range(1678, 2262)


def _chosen_columns(columns, year):
    if year is not None:
        _check_type("year", year, int, "a whole number or None")
        if year not in _YEARS:
            raise ValueError(f"year takes {_YEARS.start} to {_YEARS.stop - 1}, the years "
                             f"datetime64[ns] holds; not {year}")
    if columns is None:
        return [c for c in TYPED_COLUMNS if year is not None or c not in ("date", "start")]
    if isinstance(columns, (str, bytes)) or not isinstance(columns, (list, tuple)):
        raise TypeError(f"columns takes a list of column names, not {type(columns).__name__}")
    columns = list(columns)
    unknown = [c for c in columns if c not in TYPED_COLUMNS]
    if unknown:
        raise ValueError(f"no such columns: {unknown}; the columns are {TYPED_COLUMNS}")
    return columns


def _categorical(pandas, codes, categories):
    """A Categorical of `codes` into `categories`, distinct texts and codes of pandas' own width
    as the module makes them: taken as they are where this pandas allows, for its checks of
    every code and category cost more than building them."""
    try:
        dtype = pandas.CategoricalDtype._from_fastpath(
            pandas.Index(categories, dtype=object, copy=False), False)
        return pandas.Categorical._simple_new(codes, dtype)
    except (AttributeError, TypeError):
        return pandas.Categorical.from_codes(codes, categories=categories)


def _typed_frame(path, input_type, skipped, tables, mask_numbers, pseudonymize, columns, year,
                 first_block=0, block_count=-1):
    """The chosen columns as NumPy arrays and categories, built in C++: no object per cell."""
    pandas = _pandas()
    chosen = _chosen_columns(columns, year)
    built = _orvalo.read_typed(_path(path), input_type, _tables(tables, input_type), skipped,
                               mask_numbers, _key_path(pseudonymize), first_block, block_count,
                               chosen, year)
    data = {}
    for name in chosen:
        value = built[name]
        if isinstance(value, tuple):
            value = _categorical(pandas, *value)
        data[name] = value
    # The dict keeps the chosen order; naming the columns besides would make pandas 1.5 turn
    # every Categorical into an array of objects on the way.
    frame = pandas.DataFrame(data, copy=False)
    if len(data) != len(chosen):
        frame = frame[chosen]  # a column asked for twice
    if not chosen:
        frame = pandas.DataFrame(index=pandas.RangeIndex(built["rows"]))
    return frame


def _frame(path, input_type, skipped, tables, mask_numbers, pseudonymize, first_block=0,
           block_count=-1, text=False, columns=None, year=None):
    _check_reading(skipped, mask_numbers)
    _check_type("text", text, bool, "True or False")
    if text:
        if columns is not None or year is not None:
            raise ValueError("text=True gives the columns COLUMNS of text; columns and year go "
                             "with the typed frame")
        return _text_frame(path, input_type, skipped, tables, mask_numbers, pseudonymize,
                           first_block, block_count)
    return _typed_frame(path, input_type, skipped, tables, mask_numbers, pseudonymize, columns,
                        year, first_block, block_count)


def read_frame(path, input_type="ebcdic", skipped=False, tables=None, mask_numbers=None,
               pseudonymize=None, columns=None, year=None, text=False):
    """All records of the file at ``path`` as a pandas DataFrame, one row per record.

    The columns are built in C++ as typed arrays, with no Python object per cell:

    - ``block`` (uint32) and ``record`` (uint8) counted from 1, ``offset`` (int64);
    - ``f1`` … ``f14``: categories whose texts are the field's distinct texts exactly as the
      converter's CSV writes them (so ``frame.f3 == "7012345"``, ``groupby`` and
      ``value_counts`` work on them as on text); their codes are the narrowest integers;
    - ``problems``: a category of the record's reasons joined by "; " ("" for none), and
      ``damaged`` (bool): the record has problems;
    - ``f6_time`` and ``f7_time`` (timedelta64): field 6's and field 7's HH:MM:SS as a span
      since 00:00:00, NaT where the field is no such time;
    - with ``year=YYYY``, ``date`` (datetime64, the day of field 5 in that year) and ``start``
      (datetime64, that day at field 6's time), NaT where the fields are no such day or time.
      The file's fields carry no year: it is the caller's to give.

    ``columns=[...]`` builds only the columns named (those of TYPED_COLUMNS). ``text=True``
    gives instead the columns COLUMNS as Python strings, as read() gives them. The other
    arguments are those of read(). Raises ImportError when pandas is not installed.
    """
    return _frame(path, input_type, skipped, tables, mask_numbers, pseudonymize, text=text,
                  columns=columns, year=year)


def read_frames(path, blocks=32768, input_type="ebcdic", skipped=False, tables=None,
                mask_numbers=None, pseudonymize=None, columns=None, year=None):
    """The records of the file at ``path`` as DataFrames of ``blocks`` blocks each (64 MiB by
    default), typed as read_frame() types them: for files larger than memory."""
    _check_type("blocks", blocks, int, "a whole number")
    if blocks < 1:
        raise ValueError("blocks takes a whole number of at least 1")
    size = _os.stat(_path(path)).st_size
    for first in range(0, max(size // _orvalo.BLOCK_SIZE, 1), blocks):
        yield _frame(path, input_type, skipped, tables, mask_numbers, pseudonymize, first,
                     blocks, columns=columns, year=year)


def decode_blocks(data, input_type="ebcdic", skipped=False, tables=None, mask_numbers=None,
                  pseudonymize=None):
    """The records of whole 2048-byte blocks held in memory (bytes), as read() gives them.

    ``data`` is any bytes-like object (bytes, bytearray, memoryview, mmap). ``offset`` counts
    from the start of ``data``. Raises TypeError when ``data`` is not bytes-like, ValueError when
    it is not a whole number of blocks.
    """
    try:
        view = memoryview(data)
    except TypeError:
        raise TypeError(f"data takes a bytes-like object, not {type(data).__name__}") from None
    _check_reading(skipped, mask_numbers)
    return _orvalo.decode_blocks(view.tobytes(), input_type, _tables(tables, input_type), skipped,
                                 mask_numbers, _key_path(pseudonymize))


def check(paths, input_type="ebcdic", duplicates=True, tables=None, mask_numbers=None,
          pseudonymize=None):
    """Checks one file or several, as ``orvalo --check --report json`` does.

    Returns the JSON report as Python objects (dicts and lists): counts, records per date and
    hour, the problems found and, with ``duplicates``, the records repeated within or across
    the files.
    """
    if isinstance(paths, (str, bytes, _os.PathLike)):
        paths = [paths]
    _check_type("duplicates", duplicates, bool, "True or False")
    _check_mask_numbers(mask_numbers)
    report = _orvalo.check_json([_path(p, "paths") for p in paths], input_type,
                                _tables(tables, input_type), duplicates, mask_numbers,
                                _key_path(pseudonymize))
    return _json.loads(report)
