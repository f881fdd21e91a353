#!/usr/bin/python3
"""musters.html in headless Chromium, against the native program.

    /usr/bin/python3 tests/web/page_test.py build-web/musters.html build/musters

Rosters are chosen through the page's file input; both files are saved by
clicking their links and compared byte for byte with what the native program
writes for the same roster.
"""

import base64
import json
import pathlib
import re
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import browser  # noqa: E402

PAGE = None
NATIVE = None
TEXT_SHOWN = 64 * 1024  # bytes of the report and the listing the page shows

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
    """The items of each row of soldier.cdf. The name is always 26 bytes, each
    double quote in it written twice, so a quote, comma or line end inside it
    cannot shift the items after it."""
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
        rows.append([glyphs(bytes(name))] + [glyphs(item).strip() for item in items])
    return rows


def listed_records(roster):
    """How many records a run lists: 68 bytes at a time, up to a name that is
    empty or cut off."""
    count = 0
    while 68 * count + 16 < len(roster) and roster[68 * count + 16] != 0:
        count += 1
    return count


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
    record(3, b"Comma, in name", kills=-5),
    record(-1, b"Esc\x1b[2Jape", missions=9),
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
    "ranks and extremes": b"".join(record(rank, b"R%d" % i, missions=rank, kills=-rank, armour=i * 37 % 256,
                                          base=(255,) * 7, bravery=(i, 255 - i))
                                   for i, rank in enumerate((-32768, -2, 0, 1, 2, 3, 4, 32767))),
}
RANDOM_ROSTERS = {  # count, seed, tail: those of the native end-to-end tests
    "random 300, seed 1": (300, 1, 0),
    "random 57, seed 2, tail 40": (57, 2, 40),
    "random 20, seed 3, tail 10": (20, 3, 10),
}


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

    def convert(self, roster, file_name="soldier.dat", drop=False):
        """Chooses the roster in the page, or drops it on the drop zone, and
        waits for the run; gives its state."""
        type(self).runs += 1
        if drop:
            self.driver.execute_script("""
              const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
              const transfer = new DataTransfer();
              transfer.items.add(new File([bytes], arguments[1]));
              document.getElementById('drop-zone').dispatchEvent(
                new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
            """, base64.b64encode(roster).decode("ascii"), file_name)
        else:
            folder = pathlib.Path(self.scratch.name) / f"run{self.runs}"
            folder.mkdir()
            path = folder / file_name
            path.write_bytes(roster)
            browser.choose_roster(self.driver, path)
        return browser.wait_for_run(self.driver)

    def download_both(self):
        """Clicks both links, as a user does; gives the saved soldier.txt and soldier.cdf."""
        from selenium.webdriver.common.by import By

        folder = pathlib.Path(self.scratch.name) / f"saved{self.runs}"
        folder.mkdir()
        browser.set_download_directory(self.driver, folder)
        saved = []
        for name in ("soldier.txt", "soldier.cdf"):
            self.driver.find_element(By.CSS_SELECTOR, f'a[download="{name}"]').click()
            saved.append(browser.wait_for_download(folder / name))
        self.assertEqual(sorted(p.name for p in folder.iterdir()), ["soldier.cdf", "soldier.txt"])
        return saved

    def text_of(self, element_id):
        return self.driver.execute_script(f"return document.getElementById('{element_id}').textContent")

    def table_cells(self):
        return self.driver.execute_script(
            "return [...document.querySelectorAll('#table-body tr')]"
            ".map((row) => [...row.cells].map((cell) => cell.textContent))")

    def assertBytes(self, expected, actual, what):
        self.assertTrue(expected == actual, f"{what}: {browser.first_difference(expected, actual)}")


class SameBytesAsNative(PageTestCase):
    """Every roster: the saved files, the listing, the table and the counts."""

    def check(self, roster, file_name="soldier.dat", drop=False):
        listing, report, exported, status = browser.run_native(NATIVE, roster)
        self.assertEqual(status, 0)
        self.open_page()
        self.assertEqual(self.convert(roster, file_name, drop), "done")
        saved_report, saved_export = self.download_both()
        self.assertBytes(report, saved_report, "soldier.txt")
        self.assertBytes(exported, saved_export, "soldier.cdf")
        for name, shown, whole in (("listing", "listing-text", listing), ("report", "report-text", report)):
            # Long texts are shown in part, and say so.
            cut = len(whole) > TEXT_SHOWN
            self.assertEqual(self.text_of(shown), shown_text(whole[:TEXT_SHOWN]), name)
            self.assertEqual(self.driver.execute_script(f"return document.getElementById('{name}-note').hidden"),
                             not cut, name)
        living = export_rows(exported)
        self.assertEqual(self.table_cells(), living)
        listed = listed_records(roster)
        self.assertEqual(self.text_of("summary"),
                         f"{listed:,} soldiers read: {len(living):,} living, {listed - len(living):,} dead.")
        dead = self.driver.execute_script("return document.querySelectorAll('#dead-list li').length")
        self.assertEqual(dead, max(1, listed - len(living)))  # "None." stands alone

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

    def test_example_under_another_name(self):
        self.check((browser.REPO / "examples" / "soldier.dat").read_bytes(), "soldier (1).dat")

    def test_example_dropped_on_the_page(self):
        self.check((browser.REPO / "examples" / "soldier.dat").read_bytes(), "roster.bin", drop=True)


class NamesAndTable(PageTestCase):
    def setUp(self):
        self.open_page()
        self.assertEqual(self.convert(b"".join(NAMES)), "done")

    def test_names_show_their_code_page_437_glyphs_as_text(self):
        names = [row[0].rstrip() for row in self.table_cells()]
        self.assertEqual(names[:4], ["Renée Müller", 'Farid "Fox" Haddad', "<b>bold</b> & <i>co</i>",
                                     "Comma, in name"])
        self.assertEqual(names[4], "Line♪and◙feed⌂ß■")
        self.assertEqual(self.driver.execute_script("return document.querySelectorAll('#results b, #results i').length"), 0)
        self.assertEqual(self.text_of("dead-list"), "Esc←[2Jape")

    def test_sorting_by_any_column(self):
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys

        headers = self.driver.find_elements(By.CSS_SELECTOR, "#table-head th")
        self.assertEqual([h.text for h in headers], ["Name", "Rank", "Missions", "Kills", "Armour", "TimeUnits",
                                                     "Stamina", "Health", "Bravery", "Reactions", "Firing Accuracy",
                                                     "Throwing Accuracy", "Strength"])
        kills = headers[3].find_element(By.TAG_NAME, "button")
        kills.click()
        self.assertEqual([int(row[3]) for row in self.table_cells()], [-5, 0, 0, 0, 2, 32767])
        self.assertEqual(headers[3].get_attribute("aria-sort"), "ascending")
        kills.send_keys(Keys.ENTER)  # the keyboard alone sorts too
        self.assertEqual([int(row[3]) for row in self.table_cells()], [32767, 2, 0, 0, 0, -5])
        self.assertEqual(headers[3].get_attribute("aria-sort"), "descending")
        headers[0].find_element(By.TAG_NAME, "button").click()
        self.assertEqual(headers[3].get_attribute("aria-sort"), "none")
        names = [row[0] for row in self.table_cells()]
        self.assertEqual(names, sorted(names))
        headers[8].find_element(By.TAG_NAME, "button").click()  # bravery: numbers, not texts
        self.assertEqual([int(row[8]) for row in self.table_cells()], [-390, 70, 110, 110, 110, 110])


class FailedRun(PageTestCase):
    def test_a_full_store_shows_the_report_and_the_files_as_left(self):
        roster = b"".join(NAMES) * 3
        _, report, exported, _ = browser.run_native(NATIVE, roster)
        limit = 1000
        self.open_page(f"#storage={limit}")
        self.assertEqual(self.convert(roster), "failed")
        shown = self.text_of("failure-reports")
        self.assertRegex(shown, r"Disk full in module MUSTERS  at address [0-9A-F]{4}:[0-9A-F]{4}")
        self.assertIn(readme_explanation("Disk full"), shown)
        self.assertTrue(self.driver.execute_script("return document.getElementById('results').hidden"))
        saved_report, saved_export = self.download_both()
        # What the store took, and of each file only its first bytes.
        self.assertEqual(len(saved_report) + len(saved_export), limit)
        self.assertBytes(report[:len(saved_report)], saved_report, "soldier.txt")
        self.assertBytes(exported[:len(saved_export)], saved_export, "soldier.cdf")
        self.assertIn("as the failed run left", self.text_of("downloads"))


def readme_explanation(message):
    for line in (browser.REPO / "README.md").read_text(encoding="utf-8").splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) in (3, 4) and cells[0] == message:
            return cells[1].replace("`", "")
    raise AssertionError(f"the README explains no {message!r}")


class PageItself(PageTestCase):
    def test_no_request_beyond_the_page_and_no_error(self):
        self.driver.get_log("performance")  # only this test's events from here
        self.driver.get_log("browser")
        self.open_page()
        self.assertEqual(self.convert((browser.REPO / "examples" / "soldier.dat").read_bytes()), "done")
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
        self.driver.execute_script("""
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
        saved_report, saved_export = self.download_both()
        self.assertBytes(report, saved_report, "soldier.txt")
        self.assertBytes(exported, saved_export, "soldier.cdf")
        seen = self.driver.execute_script("return window.progressSeen")
        during = [value for value, hidden in seen if not hidden and 0 < value < 1]
        self.assertGreater(len(during), 2, seen[:10])
        self.assertEqual(during, sorted(during))
        from selenium.webdriver.common.by import By

        self.assertFalse(self.driver.find_element(By.ID, "progress-box").is_displayed())

    def test_controls_have_names_and_the_keyboard_reaches_them(self):
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys

        self.open_page()
        self.assertEqual(self.driver.find_element(By.ID, "choose-button").accessible_name, "Choose soldier.dat")
        self.assertEqual(self.driver.find_element(By.ID, "roster-input").accessible_name,
                         "Roster file (soldier.dat)")
        self.assertEqual(self.driver.execute_script("return document.getElementById('progress').labels[0].textContent"),
                         "Records read")
        self.driver.find_element(By.TAG_NAME, "body").send_keys(Keys.TAB)
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "choose-button")
        self.assertEqual(self.convert(b"".join(NAMES)), "done")
        for link in self.driver.find_elements(By.CSS_SELECTOR, "a[download]"):
            self.assertEqual(link.accessible_name, link.get_attribute("download"))

    def test_narrow_screen_and_colour_schemes(self):
        self.driver.set_window_size(360, 800)
        try:
            self.open_page()
            self.assertEqual(self.convert(b"".join(NAMES)), "done")
            width = self.driver.execute_script("return document.documentElement.scrollWidth")
            self.assertLessEqual(width, self.driver.execute_script("return window.innerWidth"))
            for scheme, dark in (("dark", True), ("light", False)):
                self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                    "features": [{"name": "prefers-color-scheme", "value": scheme}]})
                background = self.driver.execute_script(
                    "return getComputedStyle(document.body).backgroundColor")
                red, green, blue = (int(part) for part in re.findall(r"\d+", background)[:3])
                self.assertEqual((red + green + blue) / 3 < 128, dark, f"{scheme}: {background}")
        finally:
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
            self.driver.set_window_size(1200, 1400)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    PAGE, NATIVE = sys.argv[1], sys.argv[2]
    browser.require_tools()
    if not pathlib.Path(PAGE).is_file():
        sys.exit(f"no page at {PAGE}: build it with cmake --preset web && cmake --build --preset web")
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
