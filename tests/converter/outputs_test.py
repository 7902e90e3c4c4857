#!/usr/bin/env python3
"""The HTML report and the CSV output read back with Python's own parsers.

   outputs_test.py ORVALO CDRGEN DATA_DIR
"""
import csv
import html.parser
import io
import json
import os
import random
import subprocess
import sys
import tempfile

orvalo, cdrgen, data = sys.argv[1:4]


def run(*arguments, status=0):
    done = subprocess.run([orvalo, "--tables", data, *arguments], capture_output=True)
    assert done.returncode == status, (arguments, done.returncode, done.stderr)
    return done.stdout


class Page(html.parser.HTMLParser):
    """Sections, their count tables, charts and problem rows."""

    def __init__(self):
        super().__init__()
        self.files = []
        self.stack = []
        self.text = ""

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        self.stack.append((tag, attributes))
        if tag == "section":
            self.files.append({"counts": {}, "charts": [], "problems": 0, "bars": {}})
        elif tag == "figure":
            self.files[-1]["charts"].append(attributes["data-chart"])
            self.files[-1]["bars"][attributes["data-chart"]] = 0
        elif tag == "rect":
            self.files[-1]["bars"][self.files[-1]["charts"][-1]] += 1
        elif tag == "tr" and any(t == "tbody" for t, _ in self.stack):
            self.files[-1]["problems"] += 1
        self.text = ""

    def handle_endtag(self, tag):
        if tag == "th":
            self.header = self.text.strip()
        if tag == "td" and any(a.get("class") == "counts" for t, a in self.stack if t == "table"):
            self.files[-1]["counts"][self.header] = int(self.text)
        while self.stack and self.stack.pop()[0] != tag:
            pass
        self.text = ""

    def handle_startendtag(self, tag, attributes):
        self.handle_starttag(tag, attributes)
        self.stack.pop()

    def handle_data(self, text):
        self.text += text


with tempfile.TemporaryDirectory() as folder:
    calls = os.path.join(folder, "calls.cdr")
    subprocess.run([cdrgen, "--blocks", "3", "--tail", "100", calls], check=True)
    with open(calls, "r+b") as f:  # block 1, record 2: month 13, in EBCDIC
        f.seek(8 + 60 + 27 + 2)
        f.write(bytes([0xF1, 0xF3]))
    sound = os.path.join(folder, "sound.cdr")
    subprocess.run([cdrgen, "--blocks", "2", "--seed", "5", sound], check=True)

    report = json.loads(run("--check", calls, sound, "--report", "json", status=1))
    page = Page()
    page.feed(run("--check", calls, sound, "--report", "html", status=1).decode("utf-8"))
    assert len(page.files) == 2, page.files
    for shown, known in zip(page.files, report["files"]):
        assert shown["counts"]["Блоков"] == known["blocks"], shown
        assert shown["counts"]["Записей"] == known["records"], shown
        assert shown["counts"]["Хвост, байт"] == known["trailing_bytes"], shown
        assert shown["counts"]["Пропущено (поле 1 = F)"] == known["left_out"], shown
        assert shown["counts"]["Ошибок"] == len(known["problems"]), shown
        assert sorted(shown["charts"]) == ["dates", "hours"], shown
        assert shown["bars"]["dates"] == len(known["dates"]), shown
        assert shown["bars"]["hours"] == 24, shown
        assert shown["problems"] == len(known["problems"]), shown
    assert page.files[0]["problems"] == 1

    # CSV: every row is the formatted line of the same record, field by field.
    text = run("--convert", calls, "--output", "-").decode("latin-1").split("\r\n")[:-1]
    rows = list(csv.reader(io.StringIO(run("--convert", calls, "--output-type", "csv",
                                           "--output", "-").decode("utf-8"), newline="")))
    assert rows[0] == ["block", "record"] + ["f%d" % n for n in range(1, 15)], rows[0]
    assert len(rows) - 1 == len(text), (len(rows), len(text))
    for row, line in zip(rows[1:], text):
        assert row[2:] == line.split("*"), (row, line)
    assert rows[1][:2] == ["1", "1"], rows[1]
    # The separator and --plain shape text lines only: rows are the same whatever they say.
    for kind in ("csv", "jsonl"):
        plain = run("--convert", calls, "--output-type", kind, "--output", "-", "--plain",
                    "--separator", "")
        assert plain == run("--convert", calls, "--output-type", kind, "--output", "-"), kind
        text = plain.decode("utf-8")
        if kind == "csv":
            assert list(csv.reader(io.StringIO(text, newline=""))) == rows
        else:
            assert [json.loads(line) for line in text.splitlines()][0]["block"] == 1

    # Random bytes, and files read in the wrong character set, in all three reports.
    noise = os.path.join(folder, "noise.cdr")
    with open(noise, "wb") as f:
        f.write(random.Random(4).randbytes(2048 * 40 + 77))
    ascii_calls = os.path.join(folder, "ascii.cdr")
    subprocess.run([cdrgen, "--ascii", "--blocks", "3", ascii_calls], check=True)

    def unique_keys(pairs):
        keys = [key for key, _ in pairs]
        assert len(keys) == len(set(keys)), [k for k in keys if keys.count(k) > 1][:5]
        return dict(pairs)

    for input_type in ("ascii", "ebcdic"):
        inputs = (noise, calls if input_type == "ascii" else ascii_calls)
        check = ("--check", *inputs, "--input-type", input_type)
        report = json.loads(run(*check, "--report", "json", status=1),
                            object_pairs_hook=unique_keys)
        for known in report["files"]:
            assert sum(known["dates"].values()) + known["left_out"] + known["empty"] == \
                known["records"], known["path"]
            assert known["problem_count"] >= len(known["problems"]), known["path"]
            assert known["problems_cut"] == (known["problem_count"] > len(known["problems"]))
        assert sum(k["problem_count"] for k in report["files"]) == report["problems"]
        for form in ("html", "human"):
            text = run(*check, "--report", form, status=1).decode("utf-8")  # strict UTF-8
            controls = [c for c in text if ord(c) < 0x20 and c not in "\n\t" or
                        0x7F <= ord(c) < 0xA0]
            assert not controls, (form, input_type, controls[:5])
        page = Page()
        page.feed(run(*check, "--report", "html", status=1).decode("utf-8"))
        for shown, known in zip(page.files, report["files"]):
            assert shown["counts"]["Ошибок"] == known["problem_count"], shown
    # The comparison's JSON and HTML reports agree with each other.
    other = os.path.join(folder, "other.cdr")
    with open(calls, "rb") as f:
        changed = bytearray(f.read())
    changed[8 + 5 * 60 + 27:8 + 5 * 60 + 29] = bytes([0xF0, 0xF1])  # block 1, record 6: day 01
    changed[2048 + 1] ^= 0x01  # block 2's header
    blocks = len(changed) // 2048 * 2048
    changed = changed[:blocks] + changed[2048:4096] + changed[blocks:]  # block 2 again, as the 4th
    copied = sum(1 for r in range(34) if changed[2048 + 8 + r * 60] != 0xC6)  # not "F"
    with open(other, "wb") as f:
        f.write(changed)
    diff = json.loads(run("--diff", calls, other, "--report", "json", status=1),
                      object_pairs_hook=unique_keys)
    assert diff["by_position"]["changed"] == 1, diff["by_position"]
    assert diff["by_position"]["headers_changed"] == 1, diff["by_position"]
    assert diff["by_position"]["slots_only_in_b"] == 34, diff["by_position"]
    assert diff["by_content"]["only_in_a"] == 1, diff["by_content"]
    assert diff["by_content"]["only_in_b"] == 1 + copied, diff["by_content"]
    first = diff["by_position"]["differences"][0]
    assert (first["block"], first["record"], first["offset"]) == (1, 6, 8 + 5 * 60), first
    assert [f["field"] for f in first["fields"]] == [5], first
    assert not diff["same"]

    class DiffPage(html.parser.HTMLParser):
        def __init__(self):
            super().__init__()
            self.rows = {}
            self.bars = 0
            self.table = None

        def handle_starttag(self, tag, attributes):
            attributes = dict(attributes)
            if tag == "table":
                self.table = attributes.get("class")
                self.rows.setdefault(self.table, 0)
            elif tag == "tr" and self.table:
                self.rows[self.table] += 1
            elif tag == "rect":
                self.bars += 1

    page = DiffPage()
    page.feed(run("--diff", calls, other, "--report", "html", status=1).decode("utf-8"))
    assert page.rows["differences"] == 1 + 2, page.rows  # the titles, a field, a header
    assert page.rows["only"] == (1 + 1) + (1 + 1 + copied), page.rows
    assert page.bars == 3, page.bars  # a bar per block both files have
print("ok")
