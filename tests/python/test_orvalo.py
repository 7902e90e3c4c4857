"""The Python module against the converter: the same records, checks and private numbers.

Run by ctest with PYTHONPATH at the build tree's module, ORVALO and CDRGEN naming the built
programs and DATA_DIR the tables.
"""
import csv
import io
import json
import os
import subprocess
import sys
import tempfile
import unittest

import orvalo

ORVALO = os.environ["ORVALO"]
CDRGEN = os.environ["CDRGEN"]
DATA = os.environ["DATA_DIR"]
FIELDS = [f"f{n}" for n in range(1, 15)]


def run(*arguments, status=0):
    done = subprocess.run([ORVALO, "--tables", DATA, *arguments], capture_output=True)
    assert done.returncode == status, (arguments, done.returncode, done.stderr)
    return done.stdout


def csv_rows(path, *options):
    """The converter's CSV of `path`, as dicts of strings."""
    return list(csv.DictReader(io.StringIO(
        run("--convert", path, "--output-type", "csv", "--output", "-", *options)
        .decode("utf-8"), newline="")))


class ModuleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.path = os.path.join(cls.dir.name, "calls.cdr")
        subprocess.run([CDRGEN, "--blocks", "6", "--seed", "7", "--tail", "100", cls.path],
                       check=True)
        # Two damaged records: a letter in a number, an hour past 23.
        with open(cls.path, "r+b") as f:
            f.seek(8 + 60 * 2 + 5)
            f.write(b"\xc1")  # EBCDIC "A" in field 3
            f.seek(2048 + 8 + 31)
            f.write(b"\xf9\xf9")  # EBCDIC "99" as field 6's hour
        cls.key = os.path.join(cls.dir.name, "key")
        run("--new-key", cls.key)
        # Large enough that a reader is inside the module most of the time.
        cls.big = os.path.join(cls.dir.name, "big.cdr")
        subprocess.run([CDRGEN, "--ascii", "--blocks", "8192", cls.big], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def read(self, **options):
        return list(orvalo.read(self.path, tables=DATA, **options))

    def test_records_are_the_converters_csv_rows_with_offsets_and_problems(self):
        records = self.read()
        rows = csv_rows(self.path)
        self.assertEqual(len(records), len(rows))
        self.assertEqual(len(records), 6 * 34 - 5)  # the generator's "F" slots are left out
        for record, row in zip(records, rows):
            self.assertEqual(list(record), orvalo.COLUMNS)
            self.assertEqual((str(record["block"]), str(record["record"])),
                             (row["block"], row["record"]))
            self.assertEqual([record[f] for f in FIELDS], [row[f] for f in FIELDS])
            self.assertEqual(record["offset"],
                             (record["block"] - 1) * 2048 + 8 + (record["record"] - 1) * 60)
        damaged = {(r["block"], r["record"]): r["problems"] for r in records if r["problems"]}
        self.assertEqual(damaged, {(1, 3): ["Поле 3: допустимы только цифры и F"],
                                   (2, 1): ["Поле 6: часы вне 00–23"]})

    def test_skipped_slots_frames_and_blocks_in_memory_give_the_same_records(self):
        everything = self.read(skipped=True)
        self.assertEqual(len(everything), 6 * 34)
        self.assertEqual([r["f1"] for r in everything[-5:]], ["F"] * 5)
        self.assertEqual([r for r in everything if r["f1"] != "F"], self.read())

        frame = orvalo.read_frame(self.path, tables=DATA, text=True)
        self.assertEqual(list(frame.columns), orvalo.COLUMNS)
        self.assertEqual(frame.to_dict("records"), self.read())
        self.assertEqual(str(frame["offset"].dtype), "int64")

        with open(self.path, "rb") as f:
            data = f.read()
        whole = data[: len(data) // 2048 * 2048]
        self.assertEqual(orvalo.decode_blocks(whole, tables=DATA), self.read())
        self.assertEqual(orvalo.decode_blocks(b""), [])
        with self.assertRaisesRegex(ValueError, "whole blocks"):
            orvalo.decode_blocks(data, tables=DATA)

    def test_ascii_files_need_no_tables(self):
        path = os.path.join(self.dir.name, "ascii.cdr")
        subprocess.run([CDRGEN, "--ascii", "--blocks", "2", path], check=True)
        records = list(orvalo.read(path, input_type="ascii", tables=self.dir.name))
        self.assertEqual([[r[f] for f in FIELDS] for r in records],
                         [[row[f] for f in FIELDS]
                          for row in csv_rows(path, "--input-type", "ascii")])

    def test_check_is_the_json_report_of_the_converter(self):
        other = os.path.join(self.dir.name, "again.cdr")
        with open(self.path, "rb") as f, open(other, "wb") as g:
            g.write(f.read())
        paths = [self.path, other]
        for duplicates, options in ((True, []), (False, ["--no-duplicates"])):
            expected = json.loads(run("--check", *paths, "--report", "json", *options,
                                      status=1))
            self.assertEqual(orvalo.check(paths, tables=DATA, duplicates=duplicates), expected)
        single = orvalo.check(self.path, tables=DATA, duplicates=False)
        self.assertEqual(len(single["files"]), 1)

    def test_private_numbers_match_the_converters_outputs(self):
        for options, arguments in (({"mask_numbers": 3}, ["--mask-numbers", "3"]),
                                   ({"pseudonymize": self.key}, ["--pseudonymize", self.key])):
            records = self.read(**options)
            rows = csv_rows(self.path, *arguments)
            self.assertEqual([[r[f] for f in FIELDS] for r in records],
                             [[row[f] for f in FIELDS] for row in rows])
            frame = orvalo.read_frame(self.path, tables=DATA, **options)
            self.assertEqual(list(frame["f4"]), [r["f4"] for r in records])
        plain = self.read()
        masked = self.read(mask_numbers=0)
        self.assertTrue(all(not any(c.isdigit() for c in r["f3"] + r["f4"]) for r in masked))
        # The problems are those of the records as they stand.
        self.assertEqual([r["problems"] for r in masked], [r["problems"] for r in plain])

    def test_failures_raise_the_exceptions_python_has_for_them(self):
        empty = tempfile.mkdtemp(dir=self.dir.name)
        open_key = os.path.join(self.dir.name, "open-key")
        with open(open_key, "wb") as f:
            f.write(b"k" * 32)
        os.chmod(open_key, 0o644)
        cases = [
            (FileNotFoundError, lambda: orvalo.read(os.path.join(empty, "missing.cdr"))),
            (FileNotFoundError, lambda: orvalo.check([os.path.join(empty, "missing.cdr")])),
            (ValueError, lambda: orvalo.read(empty, tables=DATA)),
            (ValueError, lambda: orvalo.read(self.path, tables=empty)),
            (ValueError, lambda: orvalo.read(self.path, input_type="utf8")),
            (ValueError, lambda: orvalo.read(self.path, tables=DATA, mask_numbers=-1)),
            (ValueError, lambda: orvalo.read(self.path, tables=DATA, mask_numbers=2,
                                             pseudonymize=self.key)),
            (ValueError, lambda: orvalo.read(self.path, tables=DATA, pseudonymize=open_key)),
            (FileNotFoundError, lambda: orvalo.read(self.path, tables=DATA,
                                                    pseudonymize=open_key + "-missing")),
        ]
        for expected, call in cases:
            with self.assertRaises(expected):
                call()
        if os.geteuid() != 0:  # root reads any file
            locked = os.path.join(self.dir.name, "locked.cdr")
            with open(locked, "wb") as f:
                f.write(b"\0" * 2048)
            os.chmod(locked, 0)
            with self.assertRaises(PermissionError):
                orvalo.read(locked)

    def test_mistaken_arguments_are_refused_naming_them(self):
        zeros = bytes(2048)
        cases = [
            (ValueError, "null byte", lambda: orvalo.read(self.path + "\0.x", tables=DATA)),
            (ValueError, "null byte", lambda: orvalo.read_frame(os.fsencode(self.path) + b"\0")),
            (TypeError, "data", lambda: orvalo.decode_blocks(2048, input_type="ascii")),
            (TypeError, "data", lambda: orvalo.decode_blocks("text", input_type="ascii")),
            (TypeError, "year", lambda: orvalo.read_frame(self.path, tables=DATA, year=True)),
            (TypeError, "year", lambda: orvalo.read_frame(self.path, tables=DATA, year="2024")),
            (ValueError, "1678", lambda: orvalo.read_frame(self.path, tables=DATA, year=1677)),
            (ValueError, "2261", lambda: orvalo.read_frame(self.path, tables=DATA, year=2262)),
            (TypeError, "columns", lambda: orvalo.read_frame(self.path, tables=DATA,
                                                             columns="f3")),
            (TypeError, "input_type", lambda: orvalo.read(self.path, input_type=5)),
            (TypeError, "skipped", lambda: orvalo.read(self.path, tables=DATA, skipped="no")),
            (TypeError, "mask_numbers", lambda: orvalo.read(self.path, tables=DATA,
                                                            mask_numbers="2")),
            (TypeError, "path", lambda: orvalo.read(5, tables=DATA)),
            (TypeError, "blocks", lambda: next(orvalo.read_frames(self.path, blocks="9"))),
        ]
        for expected, named, call in cases:
            with self.assertRaises(expected) as raised:
                call()
            self.assertIn(named, str(raised.exception))
        # The years datetime64[ns] holds, at both ends; memory views are bytes-like.
        for year in (1678, 2261):
            dates = orvalo.read_frame(self.path, tables=DATA, year=year, columns=["date"])
            self.assertTrue((dates["date"].dropna().dt.year == year).all())
        self.assertEqual(orvalo.decode_blocks(memoryview(zeros), input_type="ascii", skipped=True),
                         orvalo.decode_blocks(zeros, input_type="ascii", skipped=True))

    def test_tables_are_those_of_the_folder_named(self):
        # A folder without them is refused by name, never replaced by the current folder's; a
        # relative name means the folder it names now, after os.chdir too.
        empty = tempfile.mkdtemp(dir=self.dir.name)
        other = tempfile.mkdtemp(dir=self.dir.name)
        for name in ("ebcdic-ascii", "ascii-ebcdic"):
            with open(os.path.join(other, name), "wb") as f:
                f.write(b"Z" * 256)
        real = tempfile.mkdtemp(dir=self.dir.name)
        for name in ("ebcdic-ascii", "ascii-ebcdic"):
            with open(os.path.join(DATA, name), "rb") as f, \
                    open(os.path.join(real, name), "wb") as g:
                g.write(f.read())
        here = os.getcwd()
        try:
            os.chdir(DATA)
            with self.assertRaises(ValueError) as raised:
                orvalo.read_frame(self.path, tables=empty)
            self.assertIn(os.path.basename(empty), str(raised.exception))
            os.chdir(os.path.dirname(other))
            self.assertEqual(set(orvalo.read_frame(self.path, tables=os.path.basename(other))
                                 ["f2"]), {"ZZZ"})
            os.chdir(os.path.dirname(real))
            self.assertEqual(orvalo.read_frame(self.path, tables=os.path.basename(real))
                             ["f2"].tolist(), [r["f2"] for r in self.read()])
        finally:
            os.chdir(here)

    def test_a_program_may_end_while_a_daemon_thread_reads(self):
        script = f"""
import threading, time, orvalo
def work():
    while True:
        orvalo.read_frame({self.big!r}, input_type="ascii")
        list(orvalo.read({self.big!r}, input_type="ascii"))
threading.Thread(target=work, daemon=True).start()
time.sleep(0.3)
"""
        for _ in range(3):
            ended = subprocess.run([sys.executable, "-c", script], capture_output=True)
            self.assertEqual(ended.returncode, 0, ended.stderr.decode(errors="replace"))

    def test_nul_in_texts_survives_the_joins_of_pandas(self):
        import pandas
        from pandas.api.types import union_categoricals
        noise = os.path.join(self.dir.name, "nul-noise.cdr")
        with open(noise, "wb") as f:
            f.write(os.urandom(2048 * 20))
        first = orvalo.read_frame(noise, input_type="ascii", skipped=True)
        parts = list(orvalo.read_frames(noise, blocks=7, input_type="ascii", skipped=True))
        for name in FIELDS:
            joined = union_categoricals([part[name] for part in parts])
            self.assertEqual(list(joined), list(first[name]), name)
            self.assertEqual(first[name].astype(str).tolist(), list(first[name]), name)
        counts = first["f3"].value_counts()
        self.assertEqual(int(counts.sum()), len(first))

    def test_every_path_open_takes_is_a_path(self):
        # A name that is not UTF-8, as os.listdir gives it (surrogate escapes), as bytes and as
        # a PathLike; and "-", which is the file of that name, never standard input.
        folder = tempfile.mkdtemp(dir=self.dir.name)
        with open(self.path, "rb") as f:
            content = f.read()
        raw = os.path.join(os.fsencode(folder), b"caf\xe9.cdr")
        with open(raw, "wb") as f:
            f.write(content)
        with open(os.path.join(folder, "-"), "wb") as f:
            f.write(content)
        (listed,) = [os.path.join(folder, n) for n in os.listdir(folder) if n != "-"]
        expected = self.read()
        import pathlib
        for path in (listed, raw, pathlib.Path(listed)):
            self.assertEqual(list(orvalo.read(path, tables=DATA)), expected)
            self.assertEqual(len(orvalo.read_frame(path, tables=DATA)), len(expected))
            self.assertEqual(orvalo.check(path, tables=DATA)["files"][0]["size"], len(content))
        here = os.getcwd()
        os.chdir(folder)
        try:
            self.assertEqual(orvalo.check("-", tables=DATA)["files"][0]["size"], len(content))
            self.assertEqual(list(orvalo.read("-", tables=DATA)), expected)
        finally:
            os.chdir(here)

    def test_a_reader_keeps_the_tables_it_started_with(self):
        # Tables B read every byte as "Z": a later call with them must not reach a reader that
        # started with the real ones.
        other = tempfile.mkdtemp(dir=self.dir.name)
        for name in ("ebcdic-ascii", "ascii-ebcdic"):
            with open(os.path.join(other, name), "wb") as f:
                f.write(b"Z" * 256)
        expected = self.read()
        reader = orvalo.read(self.path, tables=DATA)
        first = next(reader)
        self.assertEqual(set(orvalo.read_frame(self.path, tables=other)["f2"]), {"ZZZ"})
        orvalo.check(self.path, tables=other)
        self.assertEqual([first] + list(reader), expected)

    def test_long_calls_let_other_threads_run_and_stop_at_ctrl_c(self):
        import _thread
        import threading
        import time
        big = os.path.join(self.dir.name, "big.cdr")
        subprocess.run([CDRGEN, "--ascii", "--blocks", "16384", big], check=True)
        again = os.path.join(self.dir.name, "big-again.cdr")
        with open(big, "rb") as f, open(again, "wb") as g:
            g.write(f.read())
        calls = {"read_frame": lambda: orvalo.read_frame(big, input_type="ascii"),
                 "check": lambda: orvalo.check([big, again], input_type="ascii")}
        for name, call in calls.items():
            with self.subTest(name):
                # Another thread counts while the call works.
                ticks = []
                done = threading.Event()

                def count():
                    while not done.is_set():
                        ticks.append(1)
                        time.sleep(0.001)
                counter = threading.Thread(target=count)
                counter.start()
                start = time.monotonic()
                call()
                whole = time.monotonic() - start
                done.set()
                counter.join()
                self.assertGreater(len(ticks), whole * 100)
                # Ctrl+C (as the interpreter takes it) a tenth of the way in.
                timer = threading.Timer(whole / 10, _thread.interrupt_main)
                start = time.monotonic()
                timer.start()
                with self.assertRaises(KeyboardInterrupt):
                    call()
                    time.sleep(whole)  # the interrupt came only after the call
                self.assertLess(time.monotonic() - start, whole / 10 + max(whole / 2, 0.2))

    def assert_typed_frame_is_the_text(self, path, **options):
        """The typed frame of `path` cell for cell against the text frame (itself the
        converter's CSV), and its typed columns against the fields' texts."""
        import pandas
        typed = orvalo.read_frame(path, year=2024, **options)
        text = orvalo.read_frame(path, text=True, **options)
        self.assertEqual(len(typed), len(text))
        for name in ("block", "record", "offset"):
            self.assertEqual(typed[name].tolist(), text[name].tolist(), name)
        self.assertEqual(str(typed["block"].dtype), "uint32")
        self.assertEqual(str(typed["record"].dtype), "uint8")
        for name in FIELDS:
            self.assertEqual(str(typed[name].dtype), "category", name)
            # A category shows NUL as "␀", which pandas keeps where it joins categories.
            self.assertEqual(list(typed[name]), [t.replace("\0", "\u2400")
                                                 for t in text[name].tolist()], name)
            # The categories are exactly the distinct values.
            self.assertEqual(sorted(typed[name].cat.categories),
                             sorted(set(typed[name])), name)
        self.assertEqual(list(typed["problems"]),
                         ["; ".join(p) for p in text["problems"]])
        self.assertEqual(typed["damaged"].tolist(), [bool(p) for p in text["problems"]])

        def span(field, duration):
            parts = field.split(":")
            if len(parts) != 3 or not all(len(p) == 2 and p.isdigit() for p in parts):
                return pandas.NaT
            h, m, s = (int(p) for p in parts)
            if m > 59 or s > 59 or (h > 23 and not duration):
                return pandas.NaT
            return pandas.Timedelta(hours=h, minutes=m, seconds=s)

        def day(field):
            try:
                return pandas.Timestamp(year=2024, month=int(field[3:5]), day=int(field[0:2]))
            except ValueError:
                return pandas.NaT
        expected = {
            "f6_time": [span(f, False) for f in text["f6"]],
            "f7_time": [span(f, True) for f in text["f7"]],
            "date": [day(f) if len(f) == 5 and f[2] == "/" and (f[:2] + f[3:]).isdigit()
                     else pandas.NaT for f in text["f5"]],
        }
        expected["start"] = [pandas.NaT if pandas.isna(d) or pandas.isna(t) else d + t
                             for d, t in zip(expected["date"], expected["f6_time"])]
        for name, values in expected.items():
            got = typed[name].tolist()
            self.assertEqual([pandas.isna(v) for v in got], [pandas.isna(v) for v in values],
                             name)
            self.assertEqual([v for v in got if not pandas.isna(v)],
                             [v for v in values if not pandas.isna(v)], name)

    def test_typed_frames_equal_the_text_of_every_cell(self):
        self.assert_typed_frame_is_the_text(self.path, tables=DATA)
        self.assert_typed_frame_is_the_text(self.path, tables=DATA, skipped=True,
                                            mask_numbers=2)
        self.assert_typed_frame_is_the_text(self.path, tables=DATA, pseudonymize=self.key)
        noise = os.path.join(self.dir.name, "noise.cdr")
        with open(noise, "wb") as f:
            f.write(os.urandom(2048 * 40))
        self.assert_typed_frame_is_the_text(noise, tables=DATA, skipped=True)
        self.assert_typed_frame_is_the_text(noise, input_type="ascii", skipped=True)

    def test_only_the_columns_asked_for_and_frames_a_run_of_blocks_at_a_time(self):
        frame = orvalo.read_frame(self.path, tables=DATA, columns=["f3", "f6_time"])
        self.assertEqual(list(frame.columns), ["f3", "f6_time"])
        whole = orvalo.read_frame(self.path, tables=DATA)
        twice = orvalo.read_frame(self.path, tables=DATA, columns=["f6_time", "f3", "f6_time"])
        self.assertEqual(list(twice.columns), ["f6_time", "f3", "f6_time"])
        self.assertEqual(str(twice["f3"].dtype), "category")
        self.assertEqual(frame["f3"].astype(str).tolist(), whole["f3"].astype(str).tolist())
        with self.assertRaisesRegex(ValueError, "no such columns"):
            orvalo.read_frame(self.path, tables=DATA, columns=["f15"])
        with self.assertRaisesRegex(ValueError, "year"):
            orvalo.read_frame(self.path, tables=DATA, columns=["date"])
        self.assertNotIn("date", whole.columns)
        parts = list(orvalo.read_frames(self.path, blocks=4, tables=DATA))
        self.assertEqual([len(p) for p in parts], [4 * 34, 2 * 34 - 5])
        import pandas
        joined = pandas.concat(parts, ignore_index=True)
        for name in ("block", "offset", "f4"):
            self.assertEqual(joined[name].astype(str).tolist(), whole[name].astype(str).tolist())

    def test_a_frame_makes_no_python_object_per_cell(self):
        # 102,000 records of 34 repeated ones: a Python object per cell would be millions.
        path = os.path.join(self.dir.name, "repeated.cdr")
        with open(self.path, "rb") as f:
            block = f.read(2048)
        with open(path, "wb") as f:
            f.write(block * 3000)
        orvalo.read_frame(path, tables=DATA)  # what loading makes once
        import gc
        gc.collect()
        before = sys.getallocatedblocks()
        frame = orvalo.read_frame(path, tables=DATA, year=2026)
        grown = sys.getallocatedblocks() - before
        self.assertEqual(len(frame), 102000)
        self.assertLess(grown, 5000)

    def test_frames_without_pandas_say_what_is_missing(self):
        saved = sys.modules.get("pandas")
        sys.modules["pandas"] = None  # an import of it now fails
        try:
            with self.assertRaisesRegex(ImportError, "pandas"):
                orvalo.read_frame(self.path, tables=DATA)
        finally:
            if saved is None:
                del sys.modules["pandas"]
            else:
                sys.modules["pandas"] = saved


if __name__ == "__main__":
    unittest.main()
