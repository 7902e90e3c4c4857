"""The intake (orvalo --watch) as an exchange's delivery meets it: files written slowly, copied,
renamed in, linked in and delivered twice, the intake killed at random moments and started
again; the service manager's protocol; the unit file.

Run by ctest with ORVALO, CDRGEN, DATA_DIR and UNIT in the environment.
"""
import collections
import os
import random
import shutil
import signal
import socket
import sqlite3
import subprocess
import tempfile
import threading
import time
import unittest

ORVALO = os.environ["ORVALO"]
CDRGEN = os.environ["CDRGEN"]
DATA = os.environ["DATA_DIR"]
UNIT = os.environ.get("UNIT", "")


def generate(path, blocks, seed):
    subprocess.run([CDRGEN, "--blocks", str(blocks), "--seed", str(seed), path], check=True)


def content(path):
    with open(path, "rb") as f:
        return f.read()


def wait_for(condition, timeout=30, what="a condition"):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(0.02)
    raise AssertionError("timed out waiting for " + what)


def inbox_files(inbox):
    return sorted(e.name for e in os.scandir(inbox) if e.is_file(follow_symlinks=False))


class Intake:
    """One run of orvalo --watch, its standard error collected."""

    def __init__(self, inbox, *options, env=None, stderr=None):
        self.process = subprocess.Popen(
            [ORVALO, "--lang", "en", "--tables", DATA, "--watch", inbox, *options],
            stderr=stderr if stderr is not None else subprocess.PIPE,
            stdout=subprocess.DEVNULL, env=env)
        self.lines = []
        if stderr is None:
            self.reader = threading.Thread(target=self._read, daemon=True)
            self.reader.start()

    def _read(self):
        for line in self.process.stderr:
            self.lines.append(line.decode("utf-8", "replace").rstrip("\n"))

    def said(self, text):
        return any(text in line for line in self.lines)

    def stop(self, sig=signal.SIGTERM):
        self.process.send_signal(sig)
        status = self.process.wait(timeout=60)
        if hasattr(self, "reader"):
            self.reader.join(timeout=5)
            self.process.stderr.close()
        return status


def records_by_content(database, names_to_content):
    """Every file's records in a records database, keyed by the file's content."""
    db = sqlite3.connect(database)
    files = dict(db.execute("SELECT id, path FROM files"))
    rows = collections.defaultdict(list)
    for row in db.execute("SELECT * FROM records ORDER BY file_id, block, record"):
        rows[row[0]].append(row[1:])
    db.close()
    held = collections.Counter()
    for file_id, path in files.items():
        held[(names_to_content[os.path.basename(path)], tuple(rows[file_id]))] += 1
    return held


class ContractTest(unittest.TestCase):
    """A file is taken only once it is complete, whichever way it came."""

    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.inbox = os.path.join(self.dir, "inbox")
        self.out = os.path.join(self.dir, "out")
        os.mkdir(self.inbox)
        self.source = os.path.join(self.dir, "source.cdr")
        generate(self.source, 3, 1)
        self.bytes = content(self.source)

    def made(self, seed, blocks=3):
        """The content of another generated file."""
        path = os.path.join(self.dir, "made-%d.cdr" % seed)
        generate(path, blocks, seed)
        return content(path)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def done(self, name):
        return os.path.exists(os.path.join(self.inbox, "done", name))

    def test_only_complete_files_are_taken(self):
        early = os.path.join(self.inbox, "early.cdr")
        shutil.copy(self.source, early)
        held_bytes = self.made(100)
        held_at_start = open(os.path.join(self.inbox, "held.cdr"), "wb")
        held_at_start.write(held_bytes[:100])
        held_at_start.flush()
        intake = Intake(self.inbox, "--output-dir", self.out, "-j", "2")
        try:
            wait_for(lambda: self.done("early.cdr"), what="a file there before the start")

            # Written in place slowly: not while it is open.
            slow_bytes = self.made(101)
            slow = open(os.path.join(self.inbox, "slow.cdr"), "wb")
            for at in range(0, len(slow_bytes), 2048):
                slow.write(slow_bytes[at:at + 2048])
                slow.flush()
                time.sleep(0.3)
            self.assertFalse(self.done("slow.cdr"))
            slow.close()
            wait_for(lambda: self.done("slow.cdr"), what="a file closed after writing")

            # Renamed in while its writer still holds it: it waits for the close.
            renamed_bytes = self.made(102)
            writer = open(os.path.join(self.dir, "renamed.cdr"), "wb")
            writer.write(renamed_bytes[:2048])
            writer.flush()
            os.rename(os.path.join(self.dir, "renamed.cdr"),
                      os.path.join(self.inbox, "renamed.cdr"))
            time.sleep(1.5)
            self.assertFalse(self.done("renamed.cdr"))
            writer.write(renamed_bytes[2048:])
            writer.close()
            wait_for(lambda: self.done("renamed.cdr"), what="a renamed file once closed")

            # Names of files still being delivered are never taken.
            for name in ("copy.cdr.part", ".hidden.cdr", "x.tmp", "y~"):
                shutil.copy(self.source, os.path.join(self.inbox, name))
            # A hard link made in the inbox comes without a close: taken once quiet.
            generate(os.path.join(self.dir, "linked.cdr"), 2, 7)
            os.link(os.path.join(self.dir, "linked.cdr"), os.path.join(self.inbox, "linked.cdr"))
            wait_for(lambda: self.done("linked.cdr"), what="a hard link")
            os.rename(os.path.join(self.inbox, "copy.cdr.part"), os.path.join(self.inbox, "copy.cdr"))
            wait_for(lambda: os.path.exists(os.path.join(self.inbox, "duplicates", "copy.cdr")),
                     what="a renamed-in duplicate")

            held_at_start.write(held_bytes[100:])
            held_at_start.close()
            wait_for(lambda: self.done("held.cdr"), what="the file held at the start")
        finally:
            self.assertEqual(intake.stop(), 0)
        self.assertEqual(inbox_files(self.inbox), [".hidden.cdr", "x.tmp", "y~"])
        outputs = sorted(n for n in os.listdir(self.out) if n.endswith(".txt"))
        self.assertEqual(outputs, ["early.txt", "held.txt", "linked.txt", "renamed.txt",
                                   "slow.txt"])

    def test_outcomes_outputs_and_status(self):
        # Two files of one name one after the other, a failure, a duplicate, --remove-done.
        os.mkdir(self.out)
        os.mkdir(os.path.join(self.out, "bad.csv"))  # not the intake's: never replaced
        generate(os.path.join(self.inbox, "bad.cdr"), 1, 3)
        # An output name too long for a file name: the conversion fails.
        long_name = "L" * 255
        generate(os.path.join(self.inbox, long_name), 1, 4)
        shutil.copy(self.source, os.path.join(self.inbox, "a.cdr"))
        intake = Intake(self.inbox, "--output-dir", self.out, "--output-type", "csv",
                        "--check", "--report-dir", os.path.join(self.dir, "reports"))
        try:
            wait_for(lambda: self.done("a.cdr") and self.done("bad.cdr")
                     and os.path.exists(os.path.join(self.inbox, "failed", long_name[:251] +
                                                     ".why")),
                     what="the first files")
            generate(os.path.join(self.dir, "a2.cdr"), 2, 5)
            os.rename(os.path.join(self.dir, "a2.cdr"), os.path.join(self.inbox, "a.cdr"))
            wait_for(lambda: self.done("a.cdr.1"), what="the second a.cdr")
            shutil.copy(self.source, os.path.join(self.inbox, "again.cdr"))
            wait_for(lambda: os.path.exists(os.path.join(self.inbox, "duplicates", "again.cdr")),
                     what="the duplicate")
        finally:
            self.assertEqual(intake.stop(), 0)
        self.assertTrue(intake.said('failed "' + long_name), intake.lines)
        self.assertTrue(intake.said('duplicate "again.cdr"'), intake.lines)
        with open(os.path.join(self.inbox, "failed", long_name[:251] + ".why")) as why:
            self.assertIn("File name too long", why.read())
        self.assertTrue(os.path.isdir(os.path.join(self.out, "bad.csv")))
        self.assertTrue(os.path.isfile(os.path.join(self.out, "bad-2.csv")))
        # Each output as the batch mode writes it; the second a.cdr did not overwrite the first.
        for output, source in (("a.csv", os.path.join(self.inbox, "done", "a.cdr")),
                               ("a-2.csv", os.path.join(self.inbox, "done", "a.cdr.1"))):
            expected = subprocess.run(
                [ORVALO, "--lang", "en", "--tables", DATA, "--convert", source, "--output-type", "csv",
                 "--output", "-"], capture_output=True, check=True).stdout
            self.assertEqual(content(os.path.join(self.out, output)), expected, output)
        self.assertEqual(sorted(n for n in os.listdir(os.path.join(self.dir, "reports"))
                                if not n.startswith("L")),
                         ["a.cdr.1.check.txt", "a.cdr.check.txt", "bad.cdr.check.txt"])
        status = subprocess.run([ORVALO, "--lang", "en", "--watch-status", "--state",
                                 os.path.join(self.out, "orvalo-intake.sqlite")],
                                capture_output=True, text=True, check=True).stdout
        self.assertIn("done:        3 files", status)
        self.assertIn("duplicates:  1", status)
        self.assertIn("failed:      1", status)
        self.assertIn('"' + long_name, status)

        # --remove-done: the file is gone once done, nothing else is.
        shutil.copy(os.path.join(self.inbox, "failed", long_name),
                    os.path.join(self.inbox, "c.cdr"))
        generate(os.path.join(self.inbox, "d.cdr"), 1, 11)
        intake = Intake(self.inbox, "--output-dir", self.out, "--remove-done")
        wait_for(lambda: os.path.exists(os.path.join(self.out, "d.txt")), what="d.cdr")
        wait_for(lambda: inbox_files(self.inbox) == [], what="the inbox emptied")
        self.assertEqual(intake.stop(), 0)
        self.assertFalse(os.path.exists(os.path.join(self.inbox, "done", "d.cdr")))
        self.assertTrue(os.path.exists(os.path.join(self.out, "c.txt")))

    def test_what_a_hostile_writer_of_the_inbox_plants_does_no_harm(self):
        # A link to a file outside the inbox and a FIFO are never taken (nor waited for); a
        # second intake on the same inbox or state is refused, naming the first.
        secret = os.path.join(self.dir, "secret.cdr")
        generate(secret, 2, 9)
        os.symlink(secret, os.path.join(self.inbox, "link.cdr"))
        os.mkfifo(os.path.join(self.inbox, "fifo.cdr"))
        shutil.copy(self.source, os.path.join(self.inbox, "a.cdr"))
        intake = Intake(self.inbox, "--output-dir", self.out, "--output-type", "csv")
        try:
            wait_for(lambda: self.done("a.cdr"), what="a.cdr")
            other_inbox = os.path.join(self.dir, "in2")
            os.mkdir(other_inbox)
            for inbox, out in ((self.inbox, os.path.join(self.dir, "out2")),  # the inbox
                               (other_inbox, self.out)):                      # the state
                second = subprocess.run(
                    [ORVALO, "--lang", "en", "--tables", DATA, "--watch", inbox, "--output-dir", out],
                    capture_output=True, text=True, timeout=30)
                self.assertEqual(second.returncode, 1, second.stderr)
                self.assertIn("in use by another intake (process %d" % intake.process.pid,
                              second.stderr)
            time.sleep(0.5)
        finally:
            start = time.monotonic()
            self.assertEqual(intake.stop(), 0)
            self.assertLess(time.monotonic() - start, 10)
        self.assertEqual(sorted(os.listdir(self.out)), ["a.csv", "orvalo-intake.sqlite"])
        self.assertTrue(os.path.islink(os.path.join(self.inbox, "link.cdr")))
        self.assertTrue(os.path.exists(os.path.join(self.inbox, "fifo.cdr")))

    def test_a_failed_file_moved_back_is_taken_again(self):
        # mv keeps the inode, the size and the time: only the inode's change tells it came back.
        # Its output's name is too long: it fails, with a reason that holds its name, which
        # holds a line's end and a terminal's escape sequence.
        name = "\x1b[31mforged\n" + "M" * 240
        generate(os.path.join(self.inbox, name), 1, 6)
        state = os.path.join(self.out, "orvalo-intake.sqlite")
        failed = os.path.join(self.inbox, "failed", name)

        def failures():
            db = sqlite3.connect(state)
            try:
                return db.execute("SELECT count(*) FROM intake WHERE outcome = 'failed'").fetchone()[0]
            finally:
                db.close()

        intake = Intake(self.inbox, "--output-dir", self.out, "--output-type", "csv")
        try:
            wait_for(lambda: os.path.exists(failed), what="the failure")
            os.rename(failed, os.path.join(self.inbox, name))
            wait_for(lambda: os.path.exists(failed) and failures() == 2, what="a second try")
        finally:
            self.assertEqual(intake.stop(), 0)
        status = subprocess.run([ORVALO, "--lang", "en", "--watch-status", "--state", state],
                                capture_output=True, text=True, check=True).stdout
        # The status follows the language chosen, as every message does.
        russian = subprocess.run([ORVALO, "--lang", "ru", "--watch-status", "--state", state],
                                 capture_output=True, text=True, check=True).stdout
        self.assertIn("неудач:      2\n", russian)
        self.assertIn("failed:      2\n", status)
        for text in [status] + intake.lines:
            self.assertNotIn("\x1b", text)
            self.assertFalse(any(line.startswith("MMM") for line in text.split("\n")), text)

    def test_files_that_are_no_call_records_are_warned_of(self):
        with open(os.path.join(self.inbox, "short.cdr"), "wb") as f:
            f.write(b"\0" * 100)
        with open(os.path.join(self.inbox, "cut.cdr"), "wb") as f:
            f.write(self.bytes + self.bytes[:300])
        with open(os.path.join(self.inbox, "other.cdr"), "wb") as f:
            f.write(b"PK\3\4" + b"\0" * 4092)
        with open(os.path.join(self.inbox, "noise.cdr"), "wb") as f:
            f.write(b"\xe2\xf1\xf2" + random.Random(5).randbytes(3 * 2048 - 3))
        metrics = os.path.join(self.dir, "orvalo.prom")
        intake = Intake(self.inbox, "--output-dir", self.out, "--metrics", metrics)
        try:
            wait_for(lambda: all(self.done(n) for n in ("short.cdr", "cut.cdr", "other.cdr",
                                                        "noise.cdr")), what="the files")
            wait_for(lambda: "orvalo_intake_files_done_total 4\n" in open(metrics).read(),
                     what="the metrics")
        finally:
            self.assertEqual(intake.stop(), 0)
        with open(metrics) as f:
            lines = f.read().splitlines()
        self.assertIn("# TYPE orvalo_intake_files_done_total counter", lines)
        self.assertIn("orvalo_intake_bytes_total %d" % (100 + len(self.bytes) + 300 + 4096 + 6144),
                      lines)
        self.assertIn("orvalo_intake_files_in_progress 0", lines)
        self.assertEqual(sorted(n for n in os.listdir(self.dir) if "prom" in n), ["orvalo.prom"])
        for name, warning in (("short.cdr", "no whole block"),
                              ("cut.cdr", "300 bytes after the last whole block"),
                              ("other.cdr", "no call-record header"),
                              ("noise.cdr", "more than half of the records")):
            self.assertTrue(any(('orvalo: "%s": ' % name) in line and warning in line
                                for line in intake.lines), intake.lines)
        self.assertFalse(intake.said('"cut.cdr": its first block'), intake.lines)
        self.assertFalse(intake.said('"cut.cdr": more than half'), intake.lines)

    def test_sigint_finishes_the_file_in_hand_and_leaves_the_rest(self):
        generate(os.path.join(self.inbox, "big.cdr"), 3000, 9)
        generate(os.path.join(self.inbox, "next.cdr"), 3000, 10)
        intake = Intake(self.inbox, "--output-dir", self.out, "--output-type", "csv", "-j", "1")
        wait_for(lambda: intake.said("taken"), what="a file in hand")
        self.assertEqual(intake.stop(signal.SIGINT), 0)
        taken = sorted(n for n in ("big.cdr", "next.cdr") if intake.said('taken "%s"' % n))
        done = sorted(os.listdir(os.path.join(self.inbox, "done")))
        self.assertEqual(done, taken, intake.lines)
        self.assertEqual(sorted(done + inbox_files(self.inbox)), ["big.cdr", "next.cdr"])
        self.assertEqual(sorted(os.listdir(self.out)),
                         sorted([n.replace(".cdr", ".csv") for n in done] +
                                ["orvalo-intake.sqlite"]))

    def test_settings_that_cannot_work_are_refused(self):
        cases = [
            (["--watch", self.inbox], 2),  # no output
            (["--watch", self.inbox, "--output-dir", self.inbox], 1),  # outputs taken again
            (["--watch", self.inbox, "--output-type", "sqlite", "--output",
              os.path.join(self.inbox, "calls.sqlite")], 1),
            (["--watch", os.path.join(self.dir, "absent"), "--output-dir", self.out], 1),
            (["--watch", self.inbox, "--output-dir", self.out, "--user", "nobody-here"], 2),
            (["--watch-status"], 2),
        ]
        for arguments, status in cases:
            done = subprocess.run([ORVALO, "--lang", "en", "--tables", DATA, *arguments], capture_output=True,
                                  timeout=30)
            self.assertEqual(done.returncode, status, (arguments, done.stderr))
            self.assertTrue(done.stderr, arguments)

    def test_a_configuration_file_gives_the_settings(self):
        config = os.path.join(self.dir, "watch.conf")
        with open(config, "w") as f:
            f.write("# an instance\ninbox = %s\noutput-type = jsonl\noutput-dir = %s\n"
                    "# one at a time\njobs = 1\n" % (self.inbox, self.out))
        shutil.copy(self.source, os.path.join(self.inbox, "a.cdr"))
        process = subprocess.Popen([ORVALO, "--lang", "en", "--tables", DATA, "--watch", "--config", config],
                                   stderr=subprocess.DEVNULL)
        wait_for(lambda: os.path.exists(os.path.join(self.out, "a.jsonl")), what="the output")
        process.terminate()
        self.assertEqual(process.wait(timeout=30), 0)
        with open(config, "a") as f:
            f.write("colour = blue\n")
        done = subprocess.run([ORVALO, "--lang", "en", "--watch", "--config", config], capture_output=True,
                              text=True)
        self.assertEqual(done.returncode, 2)
        self.assertIn("line 7", done.stderr)


class KillTest(unittest.TestCase):
    """Killed at any moment and started again, the intake loses nothing and repeats nothing."""

    def deliver(self, count, seed, output_options, check):
        directory = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, directory)
        inbox = os.path.join(directory, "inbox")
        staging = os.path.join(directory, "staging")
        os.mkdir(inbox)
        os.mkdir(staging)
        rng = random.Random(seed)
        sources = []
        for i in range(count):
            path = os.path.join(staging, "src%03d.cdr" % i)
            generate(path, rng.choice([1, 2, 3, 5, 8, 40]), seed * 1000 + i)
            sources.append(path)
        by_name = {}  # every name delivered, and its content

        def deliver_one(i, writer_rng):
            source = sources[i]
            name = "f%03d.cdr" % i
            data = content(source)
            by_name[name] = data
            way = writer_rng.choice(["slow", "copy", "rename", "link"])
            target = os.path.join(inbox, name)
            if way == "slow":
                with open(target, "wb") as f:
                    for at in range(0, len(data), 4096):
                        f.write(data[at:at + 4096])
                        f.flush()
                        time.sleep(0.002)
            elif way == "copy":
                shutil.copyfile(source, target)
            elif way == "rename":
                shutil.copyfile(source, target + ".part")
                os.rename(target + ".part", target)
            else:
                os.link(source, target)
            if writer_rng.random() < 0.1:  # delivered again under another name
                again = "again-" + name
                by_name[again] = data
                shutil.copyfile(source, os.path.join(inbox, again + ".tmp"))
                os.rename(os.path.join(inbox, again + ".tmp"), os.path.join(inbox, again))

        def writer(indices, writer_seed):
            writer_rng = random.Random(writer_seed)
            for i in indices:
                deliver_one(i, writer_rng)
                time.sleep(writer_rng.random() * 0.06)

        writers = [threading.Thread(target=writer, args=(range(w, count, 4), seed + w))
                   for w in range(4)]
        intake = Intake(inbox, *output_options, "-j", "2")
        for thread in writers:
            thread.start()
        kills = 0
        deadline = time.monotonic() + 240
        while True:
            delivering = any(thread.is_alive() for thread in writers)
            if not delivering and not inbox_files(inbox):
                break
            self.assertLess(time.monotonic(), deadline, "the inbox was never emptied")
            time.sleep(rng.uniform(0.05, 0.4))
            if kills < 15 and rng.random() < 0.7:
                intake.stop(signal.SIGKILL)
                kills += 1
                intake = Intake(inbox, *output_options, "-j", "2")
        # SIGTERM is the intake's to handle once it has started.
        wait_for(lambda: intake.said("watching"), what="the last start")
        self.assertEqual(intake.stop(), 0, intake.lines)
        self.assertGreater(kills, 3)
        contents = collections.Counter(by_name.values())
        duplicates = sorted(os.listdir(os.path.join(inbox, "duplicates")))
        done = sorted(os.listdir(os.path.join(inbox, "done")))
        self.assertEqual(os.listdir(os.path.join(inbox, "failed")), [])
        self.assertEqual(len(done), len(contents))
        self.assertEqual(len(duplicates), len(by_name) - len(contents))
        self.assertEqual({content(os.path.join(inbox, "done", n)) for n in done}, set(contents))
        check(directory, inbox, by_name, contents)

    def test_sqlite_output_has_every_file_once(self):
        def check(directory, inbox, by_name, contents):
            database = os.path.join(directory, "calls.sqlite")
            # The same files converted once by the batch mode, one copy of each content.
            firsts = {}
            for name, data in sorted(by_name.items()):
                firsts.setdefault(data, name)
            reference = os.path.join(directory, "reference.sqlite")
            paths = [os.path.join(inbox, "done", n) for n in sorted(os.listdir(
                os.path.join(inbox, "done")))]
            subprocess.run([ORVALO, "--lang", "en", "--tables", DATA, "--convert", *paths,
                            "--output-type", "sqlite", "--output", reference], check=True,
                           stdout=subprocess.DEVNULL)
            names = dict(by_name)
            names.update({os.path.basename(p): content(p) for p in paths})
            self.assertEqual(records_by_content(database, names),
                             records_by_content(reference, names))
            state = sqlite3.connect(database)
            outcomes = collections.Counter(o for (o,) in state.execute(
                "SELECT outcome FROM intake WHERE outcome != 'abandoned'"))
            self.assertEqual(outcomes, {"done": len(contents),
                                        "duplicate": len(by_name) - len(contents)})
            self.assertEqual(state.execute("SELECT count(*) FROM files").fetchone()[0],
                             len(contents))
            # The records name each file where it went, not the inbox it left.
            for (path,) in state.execute("SELECT path FROM files"):
                self.assertTrue(os.path.exists(path) and "/done/" in path, path)

        self.run_delivery(300, 42, "sqlite", check)

    def test_file_outputs_have_every_file_once(self):
        def check(directory, inbox, by_name, contents):
            out = os.path.join(directory, "out")
            state = sqlite3.connect(os.path.join(out, "orvalo-intake.sqlite"))
            rows = state.execute(
                "SELECT sha256, output, place FROM intake WHERE outcome = 'done'").fetchall()
            self.assertEqual(len(rows), len(contents))
            outputs = sorted(n for n in os.listdir(out) if n.endswith(".csv"))
            self.assertEqual(outputs, sorted(output for _, output, _ in rows))
            for _, output, place in rows:
                expected = subprocess.run(
                    [ORVALO, "--lang", "en", "--tables", DATA, "--convert", os.path.join(inbox, place),
                     "--output-type", "csv", "--output", "-"], capture_output=True,
                    check=True).stdout
                self.assertEqual(content(os.path.join(out, output)), expected, output)

        self.run_delivery(60, 7, "csv", check)

    def run_delivery(self, count, seed, kind, check):
        base = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, base)
        if kind == "sqlite":
            options = ["--output-type", "sqlite", "--output", os.path.join(base, "calls.sqlite")]
        else:
            options = ["--output-type", "csv", "--output-dir", os.path.join(base, "out")]

        def check_in_base(directory, inbox, by_name, contents):
            check(base, inbox, by_name, contents)

        self.deliver(count, seed, options, check_in_base)


class ServiceTest(unittest.TestCase):
    """What the service manager sees: the notify protocol, the journal's priorities, the unit."""

    def test_notify_protocol_and_journal_lines(self):
        directory = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, directory)
        inbox = os.path.join(directory, "inbox")
        os.mkdir(inbox)
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        address = os.path.join(directory, "notify")
        listener.bind(address)
        self.addCleanup(listener.close)
        listener.settimeout(20)
        log_path = os.path.join(directory, "log")
        log = open(log_path, "wb")
        info = os.fstat(log.fileno())
        env = dict(os.environ, NOTIFY_SOCKET=address, WATCHDOG_USEC="400000",
                   JOURNAL_STREAM="%d:%d" % (info.st_dev, info.st_ino))
        intake = Intake(inbox, "--output-dir", os.path.join(directory, "out"), env=env,
                        stderr=log)
        messages = []

        def receive_until(text):
            end = time.monotonic() + 30  # the watchdog's pings never let recv time out
            while not any(text in m for m in messages):
                self.assertLess(time.monotonic(), end, "no %r in %r" % (text, messages[-5:]))
                messages.append(listener.recv(4096).decode())

        receive_until("READY=1")
        self.assertTrue(any(m.startswith("READY=1\nSTATUS=done 0") for m in messages), messages)
        receive_until("WATCHDOG=1")
        generate(os.path.join(inbox, "a.cdr"), 2, 3)
        receive_until("STATUS=done 1 (63 records)")  # the lines written: 5 slots are "F"
        intake.process.send_signal(signal.SIGTERM)
        receive_until("STOPPING=1")
        self.assertEqual(intake.process.wait(timeout=30), 0)
        log.close()
        with open(log_path) as f:
            lines = f.read().splitlines()
        self.assertTrue(lines and all(line.startswith(("<6>", "<5>")) for line in lines), lines)
        self.assertTrue(any(line.startswith('<6>done "a.cdr": 63 records') for line in lines),
                        lines)

    @unittest.skipUnless(shutil.which("systemd-analyze") and UNIT, "no systemd-analyze")
    def test_unit_verifies(self):
        directory = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, directory)
        with open(UNIT) as f:
            unit = f.read()
        self.assertIn("ExecStart=/usr/bin/orvalo --watch --config /etc/orvalo/watch/%i.conf",
                      unit)
        # The instance as the service manager would load it, the program where it is built.
        with open(os.path.join(directory, "orvalo-watch@.service"), "w") as f:
            f.write(unit.replace("/usr/bin/orvalo", ORVALO))
        done = subprocess.run(["systemd-analyze", "verify", "--man=no",
                               os.path.join(directory, "orvalo-watch@billing.service")],
                              capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main()
