#!/usr/bin/python3
"""musters.html in headless Chromium, against the native program.

    /usr/bin/python3 tests/platforms/web/page_test.py build-web/musters.html build/musters [TEST ...]

Rosters are chosen through the page's file input; both files are saved by
clicking their links and compared byte for byte with what the native program
writes for the same roster. The table is read as a user reads it: scrolled
through, sorted, searched, on a wide and on a narrow screen.
"""

import base64
import json
import pathlib
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import browser  # noqa: E402

PAGE = None
NATIVE = None
TEXT_SHOWN = 64 * 1024  # bytes of the report and the listing the page shows
MOST_ROWS = 200  # rows the document may hold at once, whatever the roster
DEAD = b"\xff\xff"  # the rank of a dead soldier, as a record holds it
EXPLANATIONS = json.loads((browser.REPO / "web" / "page" / "failure_explanations.json").read_text("utf-8"))

# Code page 437's pictures for the control bytes; Python's cp437 codec gives
# the characters from 128 on, and ASCII is itself.
LOW_GLYPHS = (" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼")


def glyphs(data):
    out = []
    for byte in data:
        if byte < 32:
            out.append(LOW_GLYPHS[byte])
        elif byte == 127:
            out.append("⌂")
        else:
            out.append(bytes([byte]).decode("cp437"))
    return "".join(out)


def shown_text(data):
    """Bytes as the page shows a text: CR LF ends a line, every other byte a glyph."""
    return "\n".join(glyphs(line) for line in data.split(b"\r\n"))


def export_rows(cdf):
    """The items of each row of soldier.cdf, as the page shows them: the name
    without its padding, numbers without blanks. The name is always 26 bytes,
    each double quote in it written twice, so a quote, comma or line end
    inside it cannot shift the items after it."""
    rows = []
    rest = cdf.split(b"\r\n", 1)[1]
    while rest:
        assert rest[:1] == b'"', rest[:40]
        at, name = 1, bytearray()
        while len(name) < 26:
            step = 2 if rest[at:at + 2] == b'""' else 1
            name += rest[at:at + 1]
            at += step
        assert rest[at:at + 2] == b'",', rest[:60]
        line, rest = rest[at + 2:].split(b"\r\n", 1)
        items = [item.strip(b'"') for item in line.split(b",")]
        rows.append([glyphs(bytes(name).rstrip(b" "))] + [glyphs(item).strip() for item in items])
    return rows


def report_ranks(txt):
    """The rank line of each block of soldier.txt, without its label. A block
    starts with the 32 bytes of its name line, which may hold line ends."""
    ranks = []
    while txt:
        assert txt.startswith(b"Name: "), txt[:40]
        lines = txt[34:].split(b"\r\n", 15)
        ranks.append(lines[0].removeprefix(b"Rank: ").decode("ascii"))
        txt = lines[15]
    return ranks


def listed_records(roster):
    """The records a run lists: 68 bytes at a time, the last one filled with
    bytes 0, up to a name that is empty."""
    records = []
    for at in range(0, len(roster), 68):
        record = roster[at:at + 68].ljust(68, b"\0")
        if record[16] == 0:
            break
        records.append(record)
    return records


def shown_row(record):
    """A record as the table shows it, decoded here on its own: name, rank
    text and code, missions, kills, armour, then the stats in the report's
    order."""
    def number(at):
        return str(int.from_bytes(record[at:at + 2], "little", signed=True))

    rank = int(number(0))
    rank_text = {-1: "Dead", 0: "Rookie", 1: "Squaddie", 2: "Sergeant", 3: "Captain"}.get(rank, "Unknown")
    name = record[16:42].split(b"\0", 1)[0]
    armour = {0: "None", 1: "Personal Armour"}.get(record[62], "Unknown")
    base, increase = record[42:49], record[53:60]
    summed = {field: str(base[i] + increase[i]) for i, field in enumerate(
        ("time units", "health", "stamina", "reactions", "strength", "firing", "throwing"))}
    bravery = str((11 - record[52] - record[63]) * 10)
    return [glyphs(name.rstrip(b" ")), f"{rank_text} ({rank})", number(8), number(10), armour,
            summed["time units"], summed["stamina"], summed["health"], bravery, summed["reactions"],
            summed["firing"], summed["throwing"], summed["strength"]]


def native_notes(binary, roster_bytes):
    """The notes the native program writes on standard error after a run, as
    the page says them: each a sentence, the roster called the file."""
    with tempfile.TemporaryDirectory(prefix="musters-notes-") as directory:
        directory = pathlib.Path(directory)
        (directory / "soldier.dat").write_bytes(roster_bytes)
        result = subprocess.run([str(pathlib.Path(binary).resolve())], cwd=directory, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    lines = result.stderr.decode("utf-8").splitlines()
    assert all(line.startswith("musters: note: ") for line in lines), lines
    return [line.removeprefix("musters: note: ").replace("soldier.dat", "the file") for line in lines]


def counted(number, one, many):
    return f"{number:,} {one if number == 1 else many}"


def record(rank=0, name=b"", missions=0, kills=0, armour=0, bravery=(0, 0), base=(10,) * 7):
    data = bytearray(68)
    data[0:2] = (rank & 0xFFFF).to_bytes(2, "little")
    data[8:10] = (missions & 0xFFFF).to_bytes(2, "little")
    data[10:12] = (kills & 0xFFFF).to_bytes(2, "little")
    data[16:16 + len(name)] = name
    data[42:49] = bytes(base)
    data[52], data[63] = bravery
    data[62] = armour
    return bytes(data)


NAMES = [
    record(2, "Renée Müller".encode("cp437"), missions=4, kills=2, bravery=(2, 2)),
    record(0, b'Farid "Fox" Haddad', missions=1),
    record(1, b"<b>bold</b> & <i>co</i>", armour=1),
    record(3, b"Comma,  in name", kills=-5),
    record(-1, b"Esc\x1b[2Jape", missions=9, armour=1, bravery=(3, 2)),
    record(5, b"Line\rand\nfeed\x7f\xe1\xfe", bravery=(20, 30)),
    record(2, b"Z" * 26, missions=300, kills=32767),
]

EDGE_ROSTERS = {
    "empty": b"",
    "names": b"".join(NAMES),
    "all dead": record(-1, b"Gone") + record(-1, b"Also gone"),
    "empty name in the middle": record(1, b"First") + record(2, b"") + record(3, b"Never listed"),
    "partial record of 10 bytes": record(1, b"Whole") + record(2, b"Cut")[:10],
    "partial record of 30 bytes": record(1, b"Whole") + record(2, b"Cut short here")[:30],
    "one partial record of 67 bytes": record(2, b"Cut short")[:67],
    "an empty name, then a name": record(1, b"First") + bytes(68) * 3 + record(3, b"Late") + b"tail",
    "ranks and extremes": b"".join(record(rank, b"R%d" % i, missions=rank, kills=-rank, armour=i * 37 % 256,
                                          base=(255,) * 7, bravery=(i, 255 - i))
                                   for i, rank in enumerate((-32768, -2, 0, 1, 2, 3, 4, 32767))),
}
FULL_HEADINGS = ["Name", "Rank", "Missions", "Kills", "Armour", "Time Units", "Stamina", "Health", "Bravery",
                 "Reactions", "Firing Accuracy", "Throwing Accuracy", "Strength"]
RANDOM_ROSTERS = {  # count, seed, tail: those of the native end-to-end tests
    "random 300, seed 1": (300, 1, 0),
    "random 57, seed 2, tail 40": (57, 2, 40),
    "random 20, seed 3, tail 10": (20, 3, 10),
}

# The cells of each row in the document: the name as shown, then each
# cell's value (not the label a narrow screen shows beside it).
ROWS_SCRIPT = """
  return [...document.querySelectorAll('#table-body > tr')].map((row) =>
    [Number(row.getAttribute('aria-rowindex')),
     ...[...row.cells].map((cell, i) => i === 0 ? cell.querySelector('.name-text').textContent
                                                : cell.lastChild.textContent)]);
"""


class PageTestCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.driver = browser.start_browser()
        cls.scratch = tempfile.TemporaryDirectory(prefix="musters-page-")
        cls.runs = 0

    @classmethod
    def tearDownClass(cls):
        browser.stop_browser(cls.driver)
        cls.scratch.cleanup()

    def open_page(self, fragment=""):
        self.driver.get(browser.page_url(PAGE) + fragment)

    def roster_file(self, roster, file_name="soldier.dat"):
        type(self).runs += 1
        folder = pathlib.Path(self.scratch.name) / f"run{self.runs}"
        folder.mkdir()
        path = folder / file_name
        path.write_bytes(roster)
        return path

    def convert(self, roster, file_name="soldier.dat", drop=False, timeout=60):
        """Chooses the roster in the page, or drops it on the drop zone, and
        waits for the run; gives its state."""
        if drop:
            type(self).runs += 1
            self.driver.execute_script("""
              const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
              const transfer = new DataTransfer();
              transfer.items.add(new File([bytes], arguments[1]));
              document.getElementById('drop-zone').dispatchEvent(
                new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
            """, base64.b64encode(roster).decode("ascii"), file_name)
        else:
            browser.choose_roster(self.driver, self.roster_file(roster, file_name))
        return browser.wait_for_run(self.driver, timeout)

    def download_both(self):
        """Clicks both links, as a user does; gives the paths of the saved soldier.txt and soldier.cdf."""
        from selenium.webdriver.common.by import By

        folder = pathlib.Path(self.scratch.name) / f"saved{self.runs}"
        folder.mkdir()
        browser.set_download_directory(self.driver, folder)
        saved = []
        for name in ("soldier.txt", "soldier.cdf"):
            self.driver.find_element(By.CSS_SELECTOR, f'a[download="{name}"]').click()
            browser.wait_for_download(folder / name, timeout=300)
            saved.append(folder / name)
        self.assertEqual(sorted(p.name for p in folder.iterdir()), ["soldier.cdf", "soldier.txt"])
        return saved

    def text_of(self, element_id):
        return self.driver.execute_script(f"return document.getElementById('{element_id}').textContent")

    def js(self, script, *arguments):
        return self.driver.execute_script(script, *arguments)

    def settle(self):
        """Waits until the page has drawn what it was asked to (two frames)."""
        self.driver.execute_async_script(
            "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));")

    def table_rows(self):
        """The rows in the document now: [row index, cells...]."""
        self.settle()
        return self.js(ROWS_SCRIPT)

    def wait_for_table(self, timeout=120):
        """Waits until a sort or a search has been shown."""
        deadline = time.monotonic() + timeout
        while self.js("return document.getElementById('soldier-table').hasAttribute('aria-busy')"):
            self.assertLess(time.monotonic(), deadline, "the table stayed busy")
            time.sleep(0.02)
        self.settle()

    def every_row(self):
        """Every row of the table, scrolled through from top to bottom as a
        user would; checks on the way that each row comes in its place."""
        shown = int(self.js("return document.getElementById('soldier-table').getAttribute('aria-rowcount')")) - 1
        self.js("document.getElementById('table-scroll').scrollTop = 0")
        rows = {}
        while True:
            for index, *cells in self.table_rows():
                rows[index] = cells
            at_end = self.js("const box = document.getElementById('table-scroll');"
                             "return box.scrollTop + box.clientHeight >= box.scrollHeight - 1")
            if at_end or len(rows) >= shown:
                break
            self.js("const box = document.getElementById('table-scroll');"
                    "box.scrollTop += Math.floor(box.clientHeight / 2)")
        self.assertEqual(sorted(rows), list(range(2, shown + 2)), "rows missing on the way down")
        return [rows[index] for index in range(2, shown + 2)]

    def click_heading(self, index):
        from selenium.webdriver.common.by import By

        self.driver.find_elements(By.CSS_SELECTOR, "#table-head th button")[index].click()
        self.wait_for_table()

    def seek(self, text):
        """Types into the search box as a user does, replacing what was there."""
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys

        box = self.driver.find_element(By.ID, "search")
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys(Keys.BACKSPACE)
        if text:
            box.send_keys(text)
        deadline = time.monotonic() + 60
        expected = text.strip()
        while self.js("return document.getElementById('table-count').dataset.query") != expected:
            self.assertLess(time.monotonic(), deadline, "the search was not shown")
            time.sleep(0.02)
        self.wait_for_table()

    # Input as people give it, through the browser's own input (the
    # DevTools protocol), not by setting scroll positions from a script.
    KEY_CODES = {"ArrowDown": 40, "ArrowUp": 38, "ArrowLeft": 37, "ArrowRight": 39, "Home": 36, "End": 35,
                 "PageUp": 33, "PageDown": 34, "Tab": 9, "Enter": 13, "c": 67}

    def press(self, key, ctrl=False, shift=False, until=None):
        event = {"key": key, "code": "KeyC" if key == "c" else key, "windowsVirtualKeyCode": self.KEY_CODES[key],
                 "modifiers": (2 if ctrl else 0) | (8 if shift else 0)}
        # Enter types a character, which is what presses a button.
        down = {"type": "keyDown", "text": "\r"} if key == "Enter" else {"type": "rawKeyDown"}
        ends = self.count_scroll_ends()
        self.driver.execute_cdp_cmd("Input.dispatchKeyEvent", {**down, **event})
        self.driver.execute_cdp_cmd("Input.dispatchKeyEvent", {"type": "keyUp", **event})
        self.settle_scrolling(ends, until)

    def box_point(self):
        """A point over the middle of the table's rows, the box brought into the window."""
        return self.js("""
          const box = document.getElementById('table-scroll');
          const rect = box.getBoundingClientRect();
          if (rect.top < 0 || rect.bottom > innerHeight) box.scrollIntoView({ block: 'nearest' });
          const shown = box.getBoundingClientRect();
          const top = Math.max(shown.top, 0);
          const bottom = Math.min(shown.bottom, innerHeight);
          return [shown.left + shown.width / 2, top + (bottom - top) * 0.6];""")

    def wheel(self, delta):
        x, y = self.box_point()
        ends = self.count_scroll_ends()
        self.driver.execute_cdp_cmd("Input.dispatchMouseEvent", {
            "type": "mouseWheel", "x": x, "y": y, "deltaX": 0, "deltaY": delta})
        self.settle_scrolling(ends)

    def swipe(self, up=True):
        """A finger's quick swipe over the rows, which flings them on."""
        x, y = self.box_point()
        height = self.js("return document.getElementById('table-scroll').clientHeight")
        y0, y1 = (y + height * 0.25, y - height * 0.45) if up else (y - height * 0.45, y + height * 0.25)
        ends = self.count_scroll_ends()
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x, "y": y0}]})
        for i in range(1, 6):
            self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {
                "type": "touchMove", "touchPoints": [{"x": x, "y": y0 + (y1 - y0) * i / 5}]})
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
        self.settle_scrolling(ends)

    def count_scroll_ends(self):
        """From now on the page counts the ends of its scrolls; gives the count so far."""
        return self.js("""
          if (window.scrollEnds === undefined) {
            window.scrollEnds = 0;
            document.addEventListener('scrollend', () => { window.scrollEnds++; }, true);
          }
          return window.scrollEnds;""")

    def settle_scrolling(self, ends=None, until=None, timeout=30):
        """Waits until the table's box has stopped scrolling, and the rows are
        drawn: a scroll ended since there were `ends` ends and the place
        still, or (for input that scrolls nothing) the place still for a
        while; and `until` (a script's condition) holds, if given."""
        deadline = time.monotonic() + timeout
        before, still = None, 0
        while time.monotonic() < deadline:
            time.sleep(0.05)
            now, ended, met = self.js(
                "const box = document.getElementById('table-scroll');"
                f"return [box.scrollTop, window.scrollEnds || 0, {until or 'true'}]")
            still = still + 1 if now == before else 0
            before = now
            if met and still >= (2 if ends is not None and ended > ends else 6):
                break
        self.settle()
        self.settle()

    AT_THE_END = ("(box.scrollTop + box.clientHeight >= box.scrollHeight - 1)")

    def to_the_end(self, box):
        """End in the table's box, given as selenium gives keys; waits until it is at its end and drawn."""
        from selenium.webdriver.common.keys import Keys

        ends = self.count_scroll_ends()
        box.send_keys(Keys.END)
        self.settle_scrolling(ends, self.AT_THE_END)

    def seen_rows(self):
        """The row indexes of the first and the last row seen whole in the table's box."""
        return self.js("""
          const box = document.getElementById('table-scroll').getBoundingClientRect();
          const head = document.querySelector('#table-head th').getBoundingClientRect();
          const top = head.bottom > box.top && head.bottom < box.bottom ? head.bottom : box.top;
          const seen = [...document.querySelectorAll('#table-body tr[aria-rowindex]')].filter((row) => {
            const rect = row.getBoundingClientRect();
            return rect.height > 0 && rect.top >= top - 1 && rect.bottom <= box.bottom + 1;
          }).map((row) => Number(row.getAttribute('aria-rowindex')));
          return seen.length ? [Math.min(...seen), Math.max(...seen)] : [0, 0];""")

    def row_height(self):
        return self.js("const row = document.querySelector('#table-body > tr');"
                       "return row ? row.getBoundingClientRect().height : 0")

    def focused(self):
        """What has the focus: the id of the element or its row index and cell, and its text."""
        return self.js("""
          const element = document.activeElement;
          const cell = element.closest('td, th');
          const row = cell && cell.parentElement;
          const text = cell && cell.querySelector('.name-text') ? cell.querySelector('.name-text') : (cell || element);
          return [element.id || element.tagName, row ? Number(row.getAttribute('aria-rowindex')) : null,
                  cell ? cell.cellIndex : null, text.textContent];""")

    def assertBytes(self, expected, actual, what):
        self.assertTrue(expected == actual, f"{what}: {browser.first_difference(expected, actual)}")


class SameBytesAsNative(PageTestCase):
    """Every roster: the saved files, the texts shown, the table and the counts."""

    def check(self, roster, file_name="soldier.dat", drop=False):
        listing, report, exported, status = browser.run_native(NATIVE, roster)
        self.assertEqual(status, 0)
        self.open_page()
        self.assertEqual(self.convert(roster, file_name, drop), "done")
        saved_report, saved_export = self.download_both()
        self.assertBytes(report, saved_report.read_bytes(), "soldier.txt")
        self.assertBytes(exported, saved_export.read_bytes(), "soldier.cdf")
        for name, shown, whole in (("listing", "listing-text", listing), ("report", "report-text", report)):
            # Long texts are shown in part, and say so.
            cut = len(whole) > TEXT_SHOWN
            self.assertEqual(self.text_of(shown), shown_text(whole[:TEXT_SHOWN]), name)
            self.assertEqual(self.js(f"return document.getElementById('{name}-note').hidden"), not cut, name)
        records = listed_records(roster)
        living = [r for r in records if r[0:2] != DEAD]
        self.assertEqual(self.text_of("summary"), f"{counted(len(records), 'soldier', 'soldiers')} read: "
                                                  f"{len(living):,} living, {len(records) - len(living):,} dead.")
        # The notes of the run, as the program writes them after it.
        notes = "".join(f" Note: {note}." for note in native_notes(NATIVE, roster))
        self.assertRegex(self.text_of("status"), "^" + re.escape(file_name) +
                         r" converted in \d+\.\d\d s: both files are ready\." + re.escape(notes) + "$")
        # The table: every soldier listed, in the file's order; the living
        # as the export and the report have them.
        rows = self.every_row()
        self.assertEqual(rows, [shown_row(r) for r in records])
        from_files = [[row[0], rank] + row[2:] for row, rank in zip(export_rows(exported), report_ranks(report))]
        self.assertEqual([row for row, r in zip(rows, records) if r in living], from_files)

    def test_edge_case_rosters(self):
        for label, roster in EDGE_ROSTERS.items():
            with self.subTest(label):
                self.check(roster)

    def test_random_rosters(self):
        for label, (count, seed, tail) in RANDOM_ROSTERS.items():
            with self.subTest(label):
                path = pathlib.Path(self.scratch.name) / f"random{seed}.dat"
                browser.make_roster(["random", str(count), "--seed", str(seed), "--tail", str(tail)], path)
                self.check(path.read_bytes())

    def test_rows_on_both_sides_of_where_the_engine_hands_them_over(self):
        # The engine hands the table to the page 16,384 rows at a time, the
        # last rows with the run's end.
        path = pathlib.Path(self.scratch.name) / "chunks.dat"
        browser.make_roster(["random", "40000", "--seed", "6", "--tail", "30"], path)
        records = listed_records(path.read_bytes())
        self.open_page()
        self.assertEqual(self.convert(path.read_bytes()), "done")
        for last_of_chunk in (16384, 32768, len(records)):
            with self.subTest(last_of_chunk):
                # Row indexes count the heading row: soldier n is row n + 1.
                self.js("const box = document.getElementById('table-scroll');"
                        "box.scrollTop = arguments[0] / arguments[1] * box.scrollHeight - box.clientHeight / 2",
                        last_of_chunk, len(records))
                rows = self.table_rows()
                wanted = {last_of_chunk + 1, min(last_of_chunk + 2, len(records) + 1)}
                self.assertLessEqual(wanted, {row[0] for row in rows})
                for index, *cells in rows:
                    self.assertEqual(cells, shown_row(records[index - 2]), f"row {index}")

    def test_example_under_another_name(self):
        self.check((browser.REPO / "examples" / "soldier.dat").read_bytes(), "soldier (1).dat")

    def test_example_dropped_on_the_page(self):
        self.check((browser.REPO / "examples" / "soldier.dat").read_bytes(), "roster.bin", drop=True)


class NamesAndTable(PageTestCase):
    def setUp(self):
        self.open_page()
        self.assertEqual(self.convert(b"".join(NAMES)), "done")

    def names(self):
        return [row[1] for row in self.table_rows()]

    def test_names_show_their_code_page_437_glyphs_as_text_in_one_font(self):
        self.assertEqual(self.names(), ["Renée Müller", 'Farid "Fox" Haddad', "<b>bold</b> & <i>co</i>",
                                        "Comma,  in name", "Esc←[2Jape", "Line♪and◙feed⌂ß■", "Z" * 26])
        self.assertEqual(self.js("return document.querySelectorAll('#results b, #results i').length"), 0)
        # The padding is not shown; blanks inside the name are, one for one.
        self.assertEqual(self.js("return getComputedStyle(document.querySelector('#table-body .name-text'))"
                                 ".whiteSpace"), "pre")
        fonts = self.js("return ['#table-body .name-text', '#table-body .open-row .name', '#report-text']"
                        ".map((s) => getComputedStyle(document.querySelector(s)).fontFamily)")
        self.assertEqual(len(set(fonts)), 1, fonts)

    def test_living_and_dead_in_one_table_and_apart_by_choice(self):
        from selenium.webdriver.support.ui import Select
        from selenium.webdriver.common.by import By

        rows = self.table_rows()
        self.assertEqual([row[2] for row in rows], ["Sergeant (2)", "Rookie (0)", "Squaddie (1)", "Captain (3)",
                                                    "Dead (-1)", "Unknown (5)", "Sergeant (2)"])
        # The dead soldier's values are its record's, as for the living.
        self.assertEqual(rows[4][1:], shown_row(NAMES[4]))
        show = Select(self.driver.find_element(By.ID, "show"))
        show.select_by_value("dead")
        self.wait_for_table()
        self.assertEqual(self.names(), ["Esc←[2Jape"])
        self.assertEqual(self.text_of("table-count"), "1 of 7 soldiers shown.")
        show.select_by_value("living")
        self.wait_for_table()
        self.assertEqual(len(self.names()), 6)
        self.assertEqual(self.js("return document.getElementById('soldier-table').getAttribute('aria-rowcount')"),
                         "7")

    def test_sorting_by_any_column_and_back_to_the_file_order(self):
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys

        headers = self.driver.find_elements(By.CSS_SELECTOR, "#table-head th")
        buttons = [h.find_element(By.TAG_NAME, "button") for h in headers]
        # Each heading's name is its label, once; no arrow in it, sorted or not.
        self.assertEqual([b.accessible_name for b in buttons], FULL_HEADINGS)
        self.assertEqual([h.get_attribute("aria-sort") for h in headers], [None] * 13)
        self.click_heading(3)
        self.assertEqual([int(row[4]) for row in self.table_rows()], [-5, 0, 0, 0, 0, 2, 32767])
        self.assertEqual(headers[3].get_attribute("aria-sort"), "ascending")
        self.assertEqual(buttons[3].accessible_name, "Kills")
        self.assertEqual(self.js("return document.querySelectorAll('#table-head .arrow')[3].textContent"), "▲")
        buttons[3].send_keys(Keys.ENTER)  # the keyboard alone sorts too
        self.wait_for_table()
        self.assertEqual([int(row[4]) for row in self.table_rows()], [32767, 2, 0, 0, 0, 0, -5])
        self.assertEqual(headers[3].get_attribute("aria-sort"), "descending")
        self.assertEqual(buttons[3].accessible_name, "Kills")
        # Ties keep the file's order.
        self.assertEqual([row[1] for row in self.table_rows()][2:6],
                         ['Farid "Fox" Haddad', "<b>bold</b> & <i>co</i>", "Esc←[2Jape", "Line♪and◙feed⌂ß■"])
        self.click_heading(8)  # bravery: numbers, not texts
        self.assertEqual(headers[3].get_attribute("aria-sort"), None)
        self.assertEqual([int(row[9]) for row in self.table_rows()], [-390, 60, 70, 110, 110, 110, 110])
        self.click_heading(1)  # rank: by its code
        self.assertEqual([row[2] for row in self.table_rows()][:3], ["Dead (-1)", "Rookie (0)", "Squaddie (1)"])
        self.driver.find_element(By.ID, "file-order").click()
        self.wait_for_table()
        self.assertEqual(self.names()[0], "Renée Müller")
        self.assertEqual([h.get_attribute("aria-sort") for h in headers], [None] * 13)
        self.assertIn("in the order of soldier.dat", self.text_of("table-caption"))


class Collation(PageTestCase):
    """Names sort and are found with the user's collation: case and accents folded."""

    ROSTER = b"".join(record(2, name.encode("cp437")) for name in
                      ("Zed", "adam", "Émile", "bob", "Adam", "émile", "Çelik", "zoë", "Aaron", "Ébène"))

    def setUp(self):
        self.open_page()
        self.assertEqual(self.convert(self.ROSTER), "done")

    def names(self):
        return [row[1] for row in self.table_rows()]

    def test_sort_by_name_folds_case_and_accents(self):
        self.click_heading(0)
        # Equal names keep the file's order: adam before Adam, Émile before émile.
        self.assertEqual(self.names(), ["Aaron", "adam", "Adam", "bob", "Çelik", "Ébène", "Émile", "émile",
                                        "Zed", "zoë"])
        self.click_heading(0)
        self.assertEqual(self.names(), ["zoë", "Zed", "Émile", "émile", "Ébène", "Çelik", "bob", "adam", "Adam",
                                        "Aaron"])

    def test_search_folds_case_and_accents_and_keeps_the_order(self):
        self.seek("EMILE")
        self.assertEqual(self.names(), ["Émile", "émile"])
        self.assertEqual(self.text_of("table-count"), "2 of 10 soldiers shown.")
        self.seek("e")
        self.click_heading(0)
        self.assertEqual(self.names(), ["Çelik", "Ébène", "Émile", "émile", "Zed", "zoë"])
        self.seek("zz")
        self.assertEqual(self.names(), [])
        self.assertEqual(self.text_of("table-count"), "0 of 10 soldiers shown.")
        self.seek("")
        self.assertEqual(len(self.names()), 10)

    def test_the_search_box_has_a_label(self):
        from selenium.webdriver.common.by import By

        box = self.driver.find_element(By.ID, "search")
        self.assertEqual(box.get_attribute("type"), "search")
        self.assertEqual(box.accessible_name, "Find a name")


class FailedRun(PageTestCase):
    def test_a_full_store_shows_the_report_and_the_files_as_left(self):
        roster = b"".join(NAMES) * 3
        _, report, exported, _ = browser.run_native(NATIVE, roster)
        limit = 1000
        self.open_page(f"#storage={limit}")
        self.assertEqual(self.convert(roster), "failed")
        shown = self.js("return [...document.querySelectorAll('#failure-reports p, #failure-reports code')]"
                        ".map((p) => [p.className || p.tagName, p.textContent])")
        # The page's plain words first, once: what happened, to which files,
        # and what to do.
        self.assertEqual(shown[0], ["plain", "The page ran out of room for the files: soldier.txt and "
                                             "soldier.cdf could not be written in full."])
        self.assertEqual(shown[1][1], EXPLANATIONS["61"]["advice"])
        self.assertEqual(self.text_of("failure-reports").count(EXPLANATIONS["61"]["advice"]), 1)
        # Then what the converter reported: the store is full at a block of
        # soldier.txt, and again when the clean-up closes soldier.cdf. Before
        # each report, the run's own words on what failed, as the program
        # writes them on standard error.
        said = [text for kind, text in shown if kind == "reason"]
        self.assertEqual(len(said), 2, said)
        # One cause, said one way: the disk is full, which in the page is its
        # memory.
        self.assertRegex(said[0], r"^soldier\.txt: cannot write: the disk is full")
        self.assertRegex(said[1], r"^soldier\.cdf: cannot write: the disk is full \(the page keeps the files "
                                  r"in the browser's memory")
        lines = [text for kind, text in shown if kind == "CODE"]
        self.assertEqual(len(lines), 2, lines)
        for line in lines:
            self.assertRegex(line, r"^Disk full in module MUSTERS  at address [0-9A-F]{4}:[0-9A-F]{4}$")
        kinds = [kind for kind, _ in shown]
        self.assertLess(kinds.index("reason"), kinds.index("CODE"))
        self.assertLess(kinds.index("plain"), kinds.index("reason"))
        # The focus is on the failure, in view.
        self.assertEqual(self.js("return document.activeElement.id"), "failure-heading")
        self.assertTrue(self.js("return document.getElementById('results').hidden"))
        saved_report, saved_export = (path.read_bytes() for path in self.download_both())
        # What the store took, and of each file only its first bytes.
        self.assertEqual(len(saved_report) + len(saved_export), limit)
        self.assertBytes(report[:len(saved_report)], saved_report, "soldier.txt")
        self.assertBytes(exported[:len(saved_export)], saved_export, "soldier.cdf")
        self.assertIn("as the failed run left", self.text_of("downloads"))


class OneRunAtATime(PageTestCase):
    def test_a_file_chosen_during_a_run_replaces_it_and_the_page_says_so(self):
        large = pathlib.Path(self.scratch.name) / "large.dat"
        browser.make_roster(["random", "400000", "--seed", "5"], large)
        small = self.roster_file(b"".join(NAMES), "small.dat")
        self.open_page()
        browser.choose_roster(self.driver, large)
        self.assertEqual(self.js("return document.body.dataset.state"), "running")
        browser.choose_roster(self.driver, small)
        self.assertEqual(browser.wait_for_run(self.driver), "done")
        self.assertEqual(self.text_of("replaced-note"), "The run on large.dat was stopped: small.dat replaced it.")
        self.assertTrue(self.text_of("status").startswith("small.dat converted in"))
        self.assertEqual(self.text_of("summary"), "7 soldiers read: 6 living, 1 dead.")
        _, report, exported, _ = browser.run_native(NATIVE, b"".join(NAMES))
        saved_report, saved_export = (path.read_bytes() for path in self.download_both())
        self.assertBytes(report, saved_report, "soldier.txt")
        self.assertBytes(exported, saved_export, "soldier.cdf")
        # A run that was not replaced says nothing of it.
        self.assertEqual(self.convert(b"".join(NAMES)), "done")
        self.assertTrue(self.js("return document.getElementById('replaced-note').hidden"))
        # Two files of one name: the words tell the two apart.
        browser.choose_roster(self.driver, large)
        browser.choose_roster(self.driver, self.roster_file(b"".join(NAMES), "large.dat"))
        self.assertEqual(browser.wait_for_run(self.driver), "done")
        self.assertEqual(self.text_of("replaced-note"),
                         "The run on the large.dat chosen before was stopped: the one chosen now replaced it.")

class ScrollingAsPeopleDo(PageTestCase):
    """The table moves by the distance the wheel, the keys and a finger ask
    for, forward and back, wherever it is and however tall it is; its last
    soldier is reached by scrolling alone on a phone and at 200% zoom."""

    def use_screen(self, width, height, scale=1, mobile=False):
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": scale, "mobile": mobile})
        self.addCleanup(self.driver.execute_cdp_cmd, "Emulation.clearDeviceMetricsOverride", {})
        if mobile:
            self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1})
            self.addCleanup(self.driver.execute_cdp_cmd, "Emulation.setTouchEmulationEnabled", {"enabled": False})
        else:
            self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})

    def assertSteps(self, delta, steps, where):
        """Each wheel step moves the rows seen by about the distance asked, the way asked."""
        height = self.row_height()
        for step in range(steps):
            before = self.seen_rows()
            self.wheel(delta)
            after = self.seen_rows()
            moved = (after[0] - before[0]) * height
            with self.subTest(where=where, step=step, delta=delta):
                self.assertTrue(moved * delta > 0, f"{where}: rows {before} then {after} for a step of {delta}")
                self.assertLessEqual(abs(moved - delta), 2 * height, f"{where}: {moved} px for {delta}")

    def watch_cover(self):
        """From now on each frame drawn is checked: rows cover the box's
        view, from under the headings to its bottom or the window's. Gives
        nothing; uncovered() says what was seen."""
        self.js("""
          window.uncovered = [];
          if (window.watchingCover) return;
          window.watchingCover = true;
          const check = () => {
            const box = document.getElementById('table-scroll').getBoundingClientRect();
            const head = document.querySelector('#table-head th').getBoundingClientRect();
            let covered = head.bottom > box.top && head.bottom < box.bottom ? head.bottom : box.top;
            const bottom = Math.min(box.bottom, innerHeight) - 20;  // less a scroll bar
            const rows = [...document.querySelectorAll('#table-body tr')].map((row) => row.getBoundingClientRect())
              .filter((rect) => rect.height > 0).sort((a, b) => a.top - b.top);
            for (const rect of rows) if (rect.top <= covered + 1 && rect.bottom > covered) covered = rect.bottom;
            if (covered < bottom) window.uncovered.push(Math.round(bottom - covered));
          };
          const frame = () => { setTimeout(check); requestAnimationFrame(frame); };
          requestAnimationFrame(frame);""")

    def uncovered(self):
        return self.js("return window.uncovered")

    def test_a_million_soldiers_follow_the_wheel_and_the_keys_at_the_top_the_middle_and_the_end(self):
        from selenium.webdriver.common.by import By

        self.use_screen(1280, 900)
        path = pathlib.Path(self.scratch.name) / "million.dat"
        browser.make_roster(["random", "1000000", "--seed", "12"], path)
        count = len(listed_records(path.read_bytes()))
        self.open_page()
        self.assertEqual(self.convert(path.read_bytes(), timeout=300), "done")
        self.settle_scrolling()
        self.assertEqual(self.seen_rows()[0], 2)
        self.assertSteps(120, 4, "at the top")
        self.assertSteps(-120, 3, "at the top")
        # The scroll bar's thumb dragged to the middle: a jump, in proportion.
        self.js("const box = document.getElementById('table-scroll'); box.scrollTop = box.scrollHeight / 2")
        self.settle_scrolling()
        middle = self.seen_rows()[0]
        self.assertLess(abs(middle - count / 2), count / 50, middle)
        self.watch_cover()
        self.assertSteps(120, 4, "in the middle")
        self.assertSteps(-120, 4, "in the middle")
        for delta in (300, 300, -300):
            self.wheel(delta)
        # No frame drawn with blank rows in the view, while steps there move
        # the scroller off its place in proportion.
        self.assertEqual(self.uncovered(), [], "px of the view without rows in frames drawn in the middle")
        # PageDown in the grid: the focus a page further on, and the rows with it.
        self.driver.find_elements(By.CSS_SELECTOR, "#table-body td")[5 * 13 + 3].click()
        self.settle()
        at = self.focused()[1]
        first = self.seen_rows()[0]
        self.press("PageDown")
        self.assertGreater(self.focused()[1], at + 10)
        self.assertGreater(self.seen_rows()[0], first + 10)
        self.assertLessEqual(self.seen_rows()[0], self.focused()[1])
        self.assertLessEqual(self.focused()[1], self.seen_rows()[1])
        # Near the end, and to the last soldier.
        self.press("End", ctrl=True)
        self.assertEqual(self.seen_rows()[1], count + 1)
        self.assertEqual(self.focused()[1], count + 1)
        self.assertSteps(-120, 4, "near the end")
        self.assertSteps(120, 3, "near the end")
        for _ in range(3):
            self.wheel(400)
        self.assertEqual(self.seen_rows()[1], count + 1)
        # The same table on a phone and at 200% zoom: a finger and the
        # wheel move the rows as far as they move the scroller, not in
        # proportion to the table's height.
        self.js("const box = document.getElementById('table-scroll'); box.scrollTop = box.scrollHeight / 3")
        for screen, scroll in (((360, 740, 2, True), self.swipe), ((640, 400, 2, False), self.wheel)):
            self.use_screen(*screen)
            self.settle_scrolling()
            # The rows as tall as the new layout makes them, then watched.
            self.watch_cover()
            height = self.row_height()
            for forward in (True, False, True):
                before = self.seen_rows()
                self.js("""
                  const box = document.getElementById('table-scroll');
                  let last = box.scrollTop;
                  window.scrolledBy = 0;
                  const moved = () => { window.scrolledBy += box.scrollTop - last; last = box.scrollTop; };
                  box.addEventListener('scroll', moved);
                  box.addEventListener('scrollend', () => box.removeEventListener('scroll', moved), { once: true });""")
                if scroll == self.swipe:
                    self.swipe(up=forward)
                else:
                    self.wheel(300 if forward else -300)
                after = self.seen_rows()
                distance = self.js("return window.scrolledBy")
                moved = (after[0] - before[0]) * height
                with self.subTest(screen=screen, forward=forward):
                    self.assertTrue(moved * (1 if forward else -1) > 0, f"rows {before} then {after}")
                    self.assertLessEqual(abs(moved - distance), 2 * height,
                                         f"rows {before} then {after} for a scroll of {distance} px")
            self.assertEqual(self.uncovered(), [], f"px of the view without rows in frames drawn on {screen}")

    def test_on_a_phone_and_at_200_percent_the_last_soldier_is_reached_by_scrolling(self):
        path = pathlib.Path(self.scratch.name) / "thousand.dat"
        browser.make_roster(["random", "1000", "--seed", "13"], path)
        for layout, screen, scroll in (("phone", (360, 740, 2, True), self.swipe),
                                       ("200% zoom", (640, 400, 2, False), lambda: self.wheel(600))):
            with self.subTest(layout):
                self.use_screen(*screen)
                self.open_page()
                self.assertEqual(self.convert(path.read_bytes()), "done")
                self.settle_scrolling()
                self.assertEqual(self.seen_rows()[0], 2)
                seen = []
                for _ in range(120):
                    scroll()
                    seen.append(self.seen_rows())
                    if seen[-1][1] == 1001 or (len(seen) > 3 and seen[-1] == seen[-3]):
                        break
                # Always forward, to the last soldier.
                self.assertEqual(seen[-1][1], 1001, seen[-5:])
                self.assertTrue(all(a[0] < b[0] for a, b in zip(seen, seen[1:])), seen)
                if layout == "phone":
                    self.swipe(up=False)
                    self.assertLess(self.seen_rows()[0], seen[-1][0])


class KeyboardGrid(PageTestCase):
    """The table as a grid: one tab stop, the arrow keys cell by cell, Home
    and End, PageUp and PageDown; the focus always shown and in view; Ctrl+C
    copies the focused cell."""

    def setUp(self):
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": 1280, "height": 800, "deviceScaleFactor": 1, "mobile": False})
        self.addCleanup(self.driver.execute_cdp_cmd, "Emulation.clearDeviceMetricsOverride", {})
        self.open_page()
        self.path = pathlib.Path(self.scratch.name) / "grid.dat"
        browser.make_roster(["random", "300", "--seed", "14"], self.path)
        self.records = listed_records(self.path.read_bytes())
        self.assertEqual(self.convert(self.path.read_bytes()), "done")

    def assertFocusShownAndInView(self):
        shown = self.js("""
          const element = document.activeElement;
          const style = getComputedStyle(element);
          const rect = element.getBoundingClientRect();
          const box = document.getElementById('table-scroll').getBoundingClientRect();
          const head = document.querySelector('#table-head th').getBoundingClientRect();
          const inHead = element.closest('thead') !== null;
          return [style.outlineStyle, parseFloat(style.outlineWidth),
                  rect.top >= (inHead ? box.top : head.bottom) - 1 && rect.bottom <= box.bottom + 1,
                  rect.top >= -1 && rect.bottom <= innerHeight + 1];""")
        self.assertEqual(shown[:2], ["solid", 3], "the focus is drawn")
        self.assertEqual(shown[2:], [True, True], f"the focus {self.focused()} is in view, in the box and in the window")

    def test_the_arrows_home_end_and_the_pages_move_the_focus_cell_by_cell(self):
        self.js("document.getElementById('file-order').focus()")
        self.press("Tab")
        first = shown_row(self.records[0])
        self.assertEqual(self.focused()[1:], [2, 0, first[0]])
        self.assertFocusShownAndInView()
        self.press("ArrowRight")
        self.assertEqual(self.focused()[1:], [2, 1, first[1]])
        self.press("ArrowDown")
        self.assertEqual(self.focused()[1:], [3, 1, shown_row(self.records[1])[1]])
        self.press("End")
        self.assertEqual(self.focused()[1:], [3, 12, shown_row(self.records[1])[12]])
        self.press("Home")
        self.assertEqual(self.focused()[1:3], [3, 0])
        self.press("PageDown")
        paged = self.focused()[1]
        self.assertGreater(paged, 12)
        self.assertFocusShownAndInView()
        self.press("PageUp")
        self.assertEqual(self.focused()[1], 3)  # a page back, where it was
        self.press("End", ctrl=True)
        self.assertEqual(self.focused()[1:3], [len(self.records) + 1, 0])
        self.assertFocusShownAndInView()
        self.press("Home", ctrl=True)
        self.assertEqual(self.focused()[1:3], [2, 0])
        self.assertFocusShownAndInView()
        # Up from the first row to the headings, whose buttons sort.
        self.press("ArrowUp")
        self.assertEqual(self.focused()[1:], [1, 0, "Name"])
        self.press("ArrowRight")
        self.press("ArrowRight")
        self.press("ArrowRight")
        self.assertEqual(self.focused()[3], "Kills")
        self.press("Enter")
        self.wait_for_table()
        kills = sorted(int.from_bytes(r[10:12], "little", signed=True) for r in self.records)
        self.assertEqual(int(self.table_rows()[0][4]), kills[0])
        self.assertEqual(self.focused()[3].strip("▲"), "Kills")
        # One stop for Tab: from the table straight on to what follows it.
        self.press("ArrowDown")
        self.press("Tab")
        self.assertTrue(self.js("return document.activeElement.closest('#soldier-table') === null"))

    def test_ctrl_c_copies_the_focused_cell(self):
        self.driver.execute_cdp_cmd("Browser.grantPermissions", {
            "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        self.js("document.getElementById('file-order').focus()")
        self.press("Tab")
        for key in ("ArrowDown", "ArrowDown", "ArrowRight", "ArrowRight", "ArrowRight"):
            self.press(key)
        wanted = shown_row(self.records[2])
        for column in (3, 0, 1):
            self.press("Home")
            for _ in range(column):
                self.press("ArrowRight")
            self.assertEqual(self.focused()[1:3], [4, column])
            self.press("c", ctrl=True)
            copied = self.driver.execute_async_script(
                "navigator.clipboard.readText().then(arguments[0], (e) => arguments[0]('refused: ' + e))")
            self.assertEqual(copied, wanted[column], column)

    def test_file_order_keeps_the_focus(self):
        from selenium.webdriver.common.by import By

        self.driver.find_elements(By.CSS_SELECTOR, "#table-head th button")[3].click()
        self.wait_for_table()
        self.js("document.getElementById('file-order').focus()")
        self.press("Enter")
        self.wait_for_table()
        self.assertEqual(self.focused()[0], "file-order")
        self.assertEqual(self.js("return document.getElementById('file-order').getAttribute('aria-disabled')"), "true")
        self.assertEqual(self.table_rows()[0][1:], shown_row(self.records[0]))
        # Pressed again, with nothing to undo, it keeps the focus still.
        self.press("Enter")
        self.assertEqual(self.focused()[0], "file-order")

    def test_after_a_run_the_focus_leads_to_the_files_and_the_table_is_in_view(self):
        self.open_page()
        self.js("document.getElementById('roster-input').focus()")
        self.assertEqual(self.convert(self.path.read_bytes()), "done")
        self.assertEqual(self.focused()[0], "downloads-heading")
        seen = self.js("""
          return ['downloads', 'summary', 'table-scroll'].map((id) => {
            const rect = document.getElementById(id).getBoundingClientRect();
            return rect.top >= 0 && rect.top < innerHeight - 100; });""")
        self.assertEqual(seen, [True, True, True], "the files, the summary and the table's first rows in view")


class SmallFaults(PageTestCase):
    def test_a_name_of_blanks_alone_is_shown_in_words_and_its_button_has_a_name(self):
        from selenium.webdriver.common.by import By

        roster = record(2, b" ") + record(1, b"Second")
        self.open_page()
        self.assertEqual(self.convert(roster), "done")
        self.assertEqual(self.table_rows()[0][1], "no name, only blanks")
        # Copied or sorted, it is still the name it is: nothing.
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": 360, "height": 740, "deviceScaleFactor": 1, "mobile": False})
        try:
            self.settle()
            opener = self.driver.find_elements(By.CSS_SELECTOR, "#table-body .open-row")[0]
            self.assertEqual(opener.accessible_name, "no name, only blanks")
            # The narrow headings all alike: none looks disabled.
            colours = self.js("return [...document.querySelectorAll('#table-head th button')]"
                              ".map((b) => getComputedStyle(b).color)")
            self.assertEqual(len(set(colours)), 1, colours)
        finally:
            self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def test_the_grid_has_one_name(self):
        self.open_page()
        self.assertEqual(self.convert(b"".join(NAMES)), "done")
        tree = self.driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
        named = [(node["role"]["value"], node.get("name", {}).get("value")) for node in tree
                 if not node.get("ignored") and node["role"]["value"] not in ("StaticText", "InlineTextBox")
                 and (node.get("name", {}).get("value") or "").startswith("Soldiers,")]
        self.assertEqual(named, [("grid", "Soldiers, living and dead, in the order of soldier.dat")])


class MillionSoldiers(PageTestCase):
    """A roster of 1,000,000 records: every soldier reachable, a few rows in the
    document at any time, and no task of the page longer than 100 ms from the
    choice of the file to the links, through a sort, a search and a scroll to
    the end."""

    COUNT = 1_000_000

    def test_every_soldier_reachable_and_nothing_frozen(self):
        from selenium.webdriver.common.by import By

        path = pathlib.Path(self.scratch.name) / "million.dat"
        browser.make_roster(["random", str(self.COUNT), "--seed", "7"], path)
        roster = path.read_bytes()
        records = listed_records(roster)
        self.open_page()
        self.js("""
          window.longTasks = [];
          new PerformanceObserver((list) => {
            for (const task of list.getEntries()) window.longTasks.push([task.startTime, task.duration]);
          }).observe({ type: 'longtask' });
          window.mostRows = 0;
          const body = document.getElementById('table-body');
          new MutationObserver(() => { window.mostRows = Math.max(window.mostRows, body.rows.length); })
            .observe(body, { childList: true });
          window.choiceAt = performance.now();
          window.steps = [[window.choiceAt, 'converting']];""")

        def step(name):
            self.js("window.steps.push([performance.now(), arguments[0]])", name)

        browser.choose_roster(self.driver, path)
        self.assertEqual(browser.wait_for_run(self.driver, timeout=300), "done")
        dead = sum(r[0:2] == DEAD for r in records)
        self.assertEqual(self.text_of("summary"), f"{len(records):,} soldiers read: "
                         f"{len(records) - dead:,} living, {dead:,} dead.")
        last = shown_row(records[-1])
        # The last soldier by scrolling: the keyboard's End in the table.
        box = self.driver.find_element(By.ID, "table-scroll")
        step("End")
        self.to_the_end(box)
        rows = self.table_rows()
        self.assertEqual(rows[-1], [len(records) + 1] + last)
        # A sort of them all, by a number and by name, then to the end again.
        kills = [int.from_bytes(r[10:12], "little", signed=True) for r in records]
        step("sorting by kills")
        self.click_heading(3)
        shown = [int(row[4]) for row in self.table_rows()]
        self.assertEqual(shown, sorted(shown))
        self.assertEqual(shown[0], min(kills))
        step("End")
        self.to_the_end(box)
        rows = self.table_rows()
        self.assertEqual((rows[-1][0], int(rows[-1][4])), (len(records) + 1, max(kills)))
        step("sorting by name")
        self.click_heading(0)
        names = [row[1] for row in self.table_rows()]
        self.assertTrue(self.js("const collator = new Intl.Collator(undefined, { sensitivity: 'base' });"
                                "return arguments[0].every((name, i, all) => i === 0 ||"
                                " collator.compare(all[i - 1], name) <= 0)", names), names)
        step("End")
        self.to_the_end(box)
        self.assertEqual(self.table_rows()[-1][0], len(records) + 1)
        # The last soldier through the search box.
        step("file order, search")
        self.driver.find_element(By.ID, "file-order").click()
        self.wait_for_table()
        self.seek(last[0])
        self.assertIn(last, self.every_row())
        self.settle()
        # Each long task with the step it fell in, and when in it.
        tasks = self.js("""
          return window.longTasks.filter(([start, duration]) => start + duration > window.choiceAt && duration > 100)
            .map(([start, duration]) => {
              const [at, name] = window.steps.filter(([at]) => at <= start).pop() || window.steps[0];
              return [name, Math.round(start - at), duration];
            });""")
        self.assertEqual(tasks, [], "tasks of the page over 100 ms: [step, ms into it, duration]")
        self.assertLessEqual(self.js("return window.mostRows"), MOST_ROWS)
        # The files are the native program's.
        saved = self.download_both()
        with tempfile.TemporaryDirectory(prefix="musters-native-") as directory:
            directory = pathlib.Path(directory)
            (directory / "soldier.dat").write_bytes(roster)
            with open(directory / "listing", "wb") as listing:
                subprocess.run([str(pathlib.Path(NATIVE).resolve())], cwd=directory, stdout=listing,
                               stdin=subprocess.DEVNULL, check=True)
            for path, name in zip(saved, ("soldier.txt", "soldier.cdf")):
                self.assertEqual(browser.digest(path), browser.digest(directory / name), name)
                path.unlink()


class Layouts(PageTestCase):
    def use_width(self, width, height):
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        self.addCleanup(self.driver.execute_cdp_cmd, "Emulation.clearDeviceMetricsOverride", {})

    def clipped_cells(self):
        """Cells and headings drawn whose text does not fit them."""
        return self.js("""
          return [...document.querySelectorAll('#soldier-table th, #table-body tr td')]
            .filter((cell) => cell.offsetParent !== null && cell.scrollWidth > cell.clientWidth)
            .map((cell) => cell.textContent)""")

    def test_at_1280_pixels_every_field_fits_without_sideways_scrolling(self):
        self.use_width(1280, 900)
        self.open_page()
        path = pathlib.Path(self.scratch.name) / "wide.dat"
        browser.make_roster(["random", "300", "--seed", "1"], path)
        self.assertEqual(self.convert(path.read_bytes()), "done")
        self.assertEqual(self.js("const box = document.getElementById('table-scroll');"
                                 "return box.scrollWidth - box.clientWidth"), 0)
        self.assertEqual(self.clipped_cells(), [])
        # Every heading in full.
        self.assertEqual(self.js("return [...document.querySelectorAll('#table-head th')].map((th) => th.textContent)"),
                         FULL_HEADINGS)

    def test_where_the_table_scrolls_sideways_the_name_stays_in_view(self):
        self.use_width(800, 900)
        self.open_page()
        self.assertEqual(self.convert(b"".join(NAMES)), "done")
        self.js("document.getElementById('table-scroll').scrollLeft = 10000")
        self.settle()
        offsets = self.js("""
          const box = document.getElementById('table-scroll').getBoundingClientRect();
          return [...document.querySelectorAll('#table-body tr td:first-child, #table-head th:first-child')]
            .map((cell) => cell.getBoundingClientRect().left - box.left)""")
        self.assertGreater(self.js("return document.getElementById('table-scroll').scrollLeft"), 0)
        self.assertTrue(all(abs(offset) < 2 for offset in offsets), offsets)

    def test_at_360_pixels_a_row_opens_into_the_soldiers_card(self):
        from selenium.webdriver.common.by import By

        self.use_width(360, 740)
        self.open_page()
        self.assertEqual(self.convert(b"".join(NAMES)), "done")
        self.assertLessEqual(self.js("return document.documentElement.scrollWidth"), 360)
        self.assertEqual(self.js("const box = document.getElementById('table-scroll');"
                                 "return box.scrollWidth - box.clientWidth"), 0)
        visible = self.js("""
          return [...document.querySelectorAll('#table-body > tr')][0].cells.length -
                 [...[...document.querySelectorAll('#table-body > tr')][0].cells]
                   .filter((cell) => cell.offsetParent === null).length""")
        self.assertEqual(visible, 2)  # name and rank
        opener = self.driver.find_elements(By.CSS_SELECTOR, "#table-body .open-row")[4]
        self.assertEqual(opener.accessible_name, "Esc←[2Jape")
        self.assertEqual(opener.get_attribute("aria-expanded"), "false")
        opener.click()
        self.settle()
        self.assertEqual(opener.get_attribute("aria-expanded"), "true")
        row = opener.find_element(By.XPATH, "./ancestor::tr")
        # Every field of the soldier, and the stats as bars (glance_test.py reads them in full).
        card = row.find_element(By.CSS_SELECTOR, ".card")
        self.assertEqual([field.text.split("\n") for field in card.find_elements(By.CSS_SELECTOR, ".card-fields > div")],
                         [["Rank", "Dead (-1)"], ["Missions", "9"], ["Kills", "0"], ["Armour", "Personal Armour"]])
        self.assertEqual([int(bar.get_attribute("data-value")) for bar in card.find_elements(By.CSS_SELECTOR, "rect")],
                         [10, 10, 10, 60, 10, 10, 10, 10])
        rect = card.rect
        self.assertLessEqual(rect["x"] + rect["width"], 360)
        self.assertLessEqual(self.js("return document.documentElement.scrollWidth"), 360)
        # The rows below it follow it, and none is drawn over another.
        tops = self.js("return [...document.querySelectorAll('#table-body > tr')]"
                       ".map((r) => [r.getBoundingClientRect().top, r.getBoundingClientRect().bottom])")
        self.assertTrue(all(a[1] <= b[0] + 0.5 for a, b in zip(tops, tops[1:])), tops)
        opener.click()
        self.settle()
        self.assertEqual(opener.get_attribute("aria-expanded"), "false")
        self.assertEqual(row.find_elements(By.CSS_SELECTOR, ".card"), [])


class PageItself(PageTestCase):
    def test_no_request_beyond_the_page_and_no_error(self):
        self.driver.get_log("performance")  # only this test's events from here
        self.driver.get_log("browser")
        self.open_page()
        self.assertEqual(self.convert((browser.REPO / "examples" / "soldier.dat").read_bytes()), "done")
        self.click_heading(0)
        self.seek("a")
        self.download_both()
        urls = []
        for entry in self.driver.get_log("performance"):
            event = json.loads(entry["message"])["message"]
            if event["method"] == "Network.requestWillBeSent":
                urls.append(event["params"]["request"]["url"])
        page = browser.page_url(PAGE)
        self.assertIn(page, urls)
        self.assertEqual([url for url in urls if url != page and not url.startswith("blob:")], [])
        errors = [entry["message"] for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(errors, [])

    def test_progress_shown_for_a_large_roster_whose_files_span_many_chunks(self):
        self.open_page()
        # Records every value the page gives the progress bar.
        self.js("""
          const property = Object.getOwnPropertyDescriptor(HTMLProgressElement.prototype, 'value');
          window.progressSeen = [];
          Object.defineProperty(HTMLProgressElement.prototype, 'value', {
            get() { return property.get.call(this); },
            set(v) { window.progressSeen.push([v, document.getElementById('progress-box').offsetParent === null]);
                     property.set.call(this, v); },
          });""")
        path = pathlib.Path(self.scratch.name) / "large.dat"
        browser.make_roster(["random", "80000", "--seed", "4"], path)
        self.assertEqual(self.convert(path.read_bytes()), "done")
        _, report, exported, _ = browser.run_native(NATIVE, path.read_bytes())
        saved_report, saved_export = (path.read_bytes() for path in self.download_both())
        self.assertBytes(report, saved_report, "soldier.txt")
        self.assertBytes(exported, saved_export, "soldier.cdf")
        seen = self.js("return window.progressSeen")
        during = [value for value, hidden in seen if not hidden and 0 < value < 1]
        self.assertGreater(len(during), 2, seen[:10])
        self.assertEqual(during, sorted(during))
        from selenium.webdriver.common.by import By

        self.assertFalse(self.driver.find_element(By.ID, "progress-box").is_displayed())
        # The time the page reports is up to both links.
        self.assertRegex(self.text_of("status"), r"^soldier\.dat converted in \d+\.\d\d s: both files are ready\."
                                                  r"( Note: .+\.)?$")

    def test_the_file_input_is_the_one_control_and_the_keyboard_reaches_everything(self):
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys

        self.open_page()
        tree = self.driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
        controls = [(node["role"]["value"], node.get("name", {}).get("value")) for node in tree
                    if not node.get("ignored") and node["role"]["value"] in
                    ("button", "textbox", "searchbox", "combobox", "link", "checkbox")]
        self.assertEqual(controls, [("button", "Choose soldier.dat")])
        self.assertEqual(self.js("return document.getElementById('progress').labels[0].textContent"),
                         "Records read")
        from selenium.webdriver.common.action_chains import ActionChains

        def tab():  # as the keyboard does: a file input takes keys sent to it as a path
            ActionChains(self.driver).send_keys(Keys.TAB).perform()
            return self.driver.switch_to.active_element

        self.assertEqual(tab().get_attribute("id"), "roster-input")
        # A visible ring around what the eye takes for the control.
        ring = self.js("return getComputedStyle(document.getElementById('choose-label')).outlineStyle")
        self.assertEqual(ring, "solid")
        self.assertEqual(self.convert(b"".join(NAMES)), "done")
        for link in self.driver.find_elements(By.CSS_SELECTOR, "a[download]"):
            self.assertEqual(link.accessible_name, link.get_attribute("download"))
        # Tab goes on from the file input through the summary's controls and
        # every control; the table is one stop, its focus cell, and the arrows
        # go on from there.
        self.js("document.getElementById('roster-input').focus()")
        reached = []
        for _ in range(80):
            element = tab()
            reached.append(element.get_attribute("id") or element.accessible_name)
        for wanted in ("report-link", "export-link", "earlier-input", "search", "show", "file-order", "Renée Müller",
                       "report-text"):
            self.assertIn(wanted, reached)
        # Once a round of the page, the table's one stop.
        rounds = [i for i, element in enumerate(reached) if element == "report-link"]
        self.assertGreater(len(rounds), 1, reached)
        for start, end in zip(rounds, rounds[1:]):
            self.assertEqual(reached[start:end].count("Renée Müller"), 1, reached[start:end])
        self.js("document.getElementById('file-order').focus()")
        self.assertEqual(tab().accessible_name, "Renée Müller")
        for key in (Keys.ARROW_UP, Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, Keys.ARROW_RIGHT):
            ActionChains(self.driver).send_keys(key).perform()
        self.assertEqual(self.driver.switch_to.active_element.accessible_name, "Kills")

    def test_colour_schemes_and_forced_colours(self):
        self.open_page()
        self.assertEqual(self.convert(b"".join(NAMES)), "done")
        try:
            for scheme, dark in (("dark", True), ("light", False)):
                self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                    "features": [{"name": "prefers-color-scheme", "value": scheme}]})
                background = self.js("return getComputedStyle(document.body).backgroundColor")
                red, green, blue = (int(part) for part in re.findall(r"\d+", background)[:3])
                self.assertEqual((red + green + blue) / 3 < 128, dark, f"{scheme}: {background}")
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                "features": [{"name": "forced-colors", "value": "active"}]})
            self.assertTrue(self.js("return matchMedia('(forced-colors: active)').matches"))
            # Every control drawn keeps a boundary of its own: a border in a
            # colour other than what lies under it.
            lacking = self.js("""
              return [...document.querySelectorAll('#choose-label, button, input:not([type=file]), select')]
                .filter((control) => control.offsetParent !== null)
                .filter((control) => {
                  const style = getComputedStyle(control);
                  return style.borderTopStyle === 'none' || parseFloat(style.borderTopWidth) < 1 ||
                    style.borderTopColor === style.backgroundColor || style.borderTopColor === 'rgba(0, 0, 0, 0)';
                }).map((control) => control.id || control.textContent)""")
            self.assertEqual(lacking, [])
        finally:
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    PAGE, NATIVE = sys.argv[1], sys.argv[2]
    browser.require_tools()
    if not pathlib.Path(PAGE).is_file():
        sys.exit(f"no page at {PAGE}: build it with cmake --preset web && cmake --build --preset web")
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
