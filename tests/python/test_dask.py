"""An archive read on a Dask cluster of two worker processes equals the converter's CSV.

Run by ctest like test_orvalo.py; the workers inherit PYTHONPATH and so import the build's
module.
"""
import csv
import glob
import os
import subprocess
import tempfile
import unittest

import orvalo.dask
from distributed import Client, LocalCluster

ORVALO = os.environ["ORVALO"]
CDRGEN = os.environ["CDRGEN"]
DATA = os.environ["DATA_DIR"]
FIELDS = [f"f{n}" for n in range(1, 15)]


class DaskTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        archive = os.path.join(cls.dir.name, "archive")
        os.mkdir(archive)
        for day in range(32):
            subprocess.run([CDRGEN, "--blocks", str(2 + day % 5), "--seed", str(100 + day),
                            os.path.join(archive, f"day{day:02}.cdr")], check=True)
        cls.files = sorted(glob.glob(os.path.join(archive, "*.cdr")))
        cls.cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                   dashboard_address=None)
        cls.client = Client(cls.cluster)

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.cluster.close()
        cls.dir.cleanup()

    def csv_rows(self, *options):
        """The converter's CSV of every file (-j 2), in the order of the files."""
        out = os.path.join(self.dir.name, "csv")
        os.makedirs(out, exist_ok=True)
        subprocess.run([ORVALO, "--tables", DATA, "--convert", *self.files, "--output-type",
                        "csv", "--output-dir", out, "-j", "2", "-q", *options], check=True)
        rows = []
        for path in self.files:
            name = os.path.basename(path).split(".")[0] + ".csv"
            with open(os.path.join(out, name), newline="", encoding="utf-8") as f:
                rows += [(path, int(r["block"]), int(r["record"]), *[r[f] for f in FIELDS])
                         for r in csv.DictReader(f)]
        return rows

    @staticmethod
    def frame_rows(frame):
        return [(r.file, r.block, r.record, *[getattr(r, f) for f in FIELDS])
                for r in frame.itertuples(index=False)]

    def test_an_archive_read_by_two_workers_is_the_converters_csv_row_for_row(self):
        pattern = os.path.join(self.dir.name, "archive", "*.cdr")
        frame = orvalo.dask.read_records(pattern, tables=DATA)
        self.assertEqual(frame.npartitions, 32)
        computed = frame.compute()
        typed = [c for c in orvalo.TYPED_COLUMNS if c not in ("date", "start")]
        self.assertEqual(list(computed.columns), ["file"] + typed)
        # The dtypes were known before anything was read, the categories each partition's own.
        self.assertEqual([str(t) for t in frame.dtypes], [str(t) for t in computed.dtypes])
        self.assertEqual(str(computed.dtypes["f3"]), "category")
        self.assertEqual(self.frame_rows(computed), self.csv_rows())

        # A file cut into partitions of three blocks reads the same.
        small = orvalo.dask.read_records(self.files[4], tables=DATA, partition_bytes=3 * 2048)
        self.assertEqual(small.npartitions, 2)
        self.assertEqual(self.frame_rows(small.compute()),
                         [r for r in self.csv_rows() if r[0] == self.files[4]])

    def test_masked_numbers_on_the_cluster_are_those_of_the_converter(self):
        frame = orvalo.dask.read_records(self.files[:3], tables=DATA, mask_numbers=2)
        rows = self.frame_rows(frame.compute())
        expected = self.csv_rows("--mask-numbers", "2")
        self.assertEqual(rows, [r for r in expected if r[0] in self.files[:3]])


    def test_a_name_that_is_not_utf8_reads_on_the_workers(self):
        folder = tempfile.mkdtemp(dir=self.dir.name)
        raw = os.path.join(os.fsencode(folder), b"d\xe9j\xe0.cdr")
        with open(self.files[0], "rb") as f, open(raw, "wb") as g:
            g.write(f.read())
        (listed,) = [os.path.join(folder, n) for n in os.listdir(folder)]
        frame = orvalo.dask.read_records([listed], tables=DATA).compute()
        expected = [r for r in self.csv_rows() if r[0] == self.files[0]]
        self.assertEqual([r[1:] for r in self.frame_rows(frame)], [r[1:] for r in expected])
    def test_only_the_columns_a_computation_uses_are_read(self):
        import dask
        import orvalo as module

        asked = []
        frame_of = module._frame

        def recording(*args, **kwargs):
            asked.append(kwargs["columns"])
            return frame_of(*args, **kwargs)

        module._frame = recording
        try:
            frame = orvalo.dask.read_records(self.files[:3], tables=DATA)
            with dask.config.set(scheduler="synchronous"):  # here, where the recorder is
                days = frame["f5"].value_counts().compute()
        finally:
            module._frame = frame_of
        self.assertEqual(asked, [["f5"]] * 3)
        expected = sum(1 for r in self.csv_rows() if r[0] in self.files[:3])
        self.assertEqual(int(days.sum()), expected)

if __name__ == "__main__":
    unittest.main()
