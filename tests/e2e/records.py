# What the road reads back: database rows, printed PDFs and the customer display's pixels.
import os
import sqlite3
import subprocess
import time

from xdriver import RoadFailure


class Database:
    """Read-only looks into the clinic's database file while the programs run."""

    def __init__(self, path):
        self.path = path

    def rows(self, sql, *params):
        con = sqlite3.connect(f"file:{self.path}?mode=ro", uri=True, timeout=10)
        try:
            return [tuple(r) for r in con.execute(sql, params).fetchall()]
        finally:
            con.close()

    def value(self, sql, *params):
        rows = self.rows(sql, *params)
        return rows[0][0] if rows else None

    def stock(self, code):
        return self.value("SELECT QTY FROM STOREQTY WHERE GOODSID=?", code) or 0

    def wait(self, sql, params, expected, timeout=10, what=None):
        """Waits until the query returns the expected rows; fails with what it saw last."""
        deadline = time.monotonic() + timeout
        while True:
            seen = self.rows(sql, *params)
            if seen == expected:
                return seen
            if time.monotonic() > deadline:
                raise RoadFailure(f"{what or sql}: expected {expected}, found {seen}")
            time.sleep(0.1)


class PrintFolder:
    """The PDFs that the programs print into one folder, each read once as text."""

    def __init__(self, path):
        self.path = path
        self.seen = set()
        os.makedirs(path, exist_ok=True)

    def wait_new(self, title, timeout=15):
        """Waits for one new PDF whose name starts with the report's title; returns its text."""
        deadline = time.monotonic() + timeout
        while True:
            fresh = sorted(f for f in os.listdir(self.path)
                           if f.endswith(".pdf") and f not in self.seen)
            if fresh:
                if len(fresh) > 1 or not fresh[0].startswith(title):
                    raise RoadFailure(f"expected one PDF of \"{title}\", found {fresh}")
                self.seen.add(fresh[0])
                pdf = os.path.join(self.path, fresh[0])
                return subprocess.run(["pdftotext", "-layout", pdf, "-"], check=True,
                                      stdout=subprocess.PIPE).stdout.decode()
            if time.monotonic() > deadline:
                raise RoadFailure(f"no PDF of \"{title}\" was printed")
            time.sleep(0.1)

    def none_new(self):
        fresh = [f for f in os.listdir(self.path) if f.endswith(".pdf") and f not in self.seen]
        if fresh:
            raise RoadFailure(f"unexpected PDFs printed: {fresh}")


def expect_texts(text, wanted, where):
    """Every wanted piece appears in the text (a PDF's or a list's)."""
    missing = [w for w in wanted if w not in text]
    if missing:
        raise RoadFailure(f"{where} lacks {missing}; it reads:\n{text}")


def bright_rows(image, box):
    """How many pixel rows of the box (left, top, right, bottom) hold white text on the black
    display; image is (width, height, RGB bytes)."""
    width, height, rgb = image
    left, top, right, bottom = box
    rows = 0
    for y in range(max(0, top), min(height, bottom)):
        start = (y * width + max(0, left)) * 3
        line = rgb[start:start + (min(width, right) - max(0, left)) * 3]
        if any(line[i] > 200 and line[i + 1] > 200 and line[i + 2] > 200
               for i in range(0, len(line) - 2, 3)):
            rows += 1
    return rows
