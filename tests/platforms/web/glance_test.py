#!/usr/bin/python3
"""The roster at a glance and over time, in musters.html in headless
Chromium: the summary above the table, a soldier's card, and the comparison
with an earlier roster, against figures worked out here from the records.

    /usr/bin/python3 tests/platforms/web/glance_test.py build-web/musters.html build/musters [TEST ...]

The pictures are read as drawn (their bars, marks and numbers) and as a
screen reader has them (their tables); the comparison's file is read back
with Python's csv module.
"""

import csv
import io
import pathlib
import re
import statistics
import sys
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import browser  # noqa: E402
import page_test  # noqa: E402
from page_test import DEAD, listed_records, record, shown_row  # noqa: E402

# The stats in the order the page, the report and the export show them,
# and where each stands in shown_row.
STATS = ["Time Units", "Stamina", "Health", "Bravery", "Reactions", "Firing Accuracy", "Throwing Accuracy",
         "Strength"]
STAT_AT = {label: 5 + i for i, label in enumerate(STATS)}


def base(tu=10, health=10, stamina=10, reactions=10, strength=10, firing=10, throwing=10):
    """The seven base bytes in the record's order."""
    return (tu, health, stamina, reactions, strength, firing, throwing)


def soldier(index, rank, name, missions=0, kills=0, armour=0):
    """A record whose stats follow from its index, all different enough to
    give every stat a spread."""
    i = index + 1
    return record(rank, name.encode("cp437"), missions, kills, armour,
                  bravery=(i % 7, i % 3),
                  base=base((37 * i) % 50 + 30, (11 * i) % 25 + 20, (23 * i) % 40 + 40, (29 * i) % 35 + 30,
                            (7 * i) % 20 + 20, (31 * i) % 60 + 40, (13 * i) % 30 + 40))


# Known counts: 3 Rookies, 2 Squaddies, 4 Sergeants, a Captain, two of
# unknown ranks (5 and -3) and two dead; the dead Vic has the most missions
# and kills and leads nothing; Ann, Cal and Eli tie on kills.
GLANCE = b"".join(soldier(i, *fields) for i, fields in enumerate([
    (0, "Abe", 3, 1), (1, "Ann", 12, 7), (2, "Bea", 40, 2), (0, "Cal", 5, 7), (2, "Dot", 40, 9),
    (3, "Eli", 9, 7), (-1, "Vic", 99, 99), (5, "Fay", 1, 0), (2, "Gil", 40, 3), (1, "Hal", 22, 1),
    (-3, "Ivo", 0, 0), (0, "Jo", 2, 2), (2, "Kit", 7, 5), (-1, "Lea", 3, 3),
]))
GLANCE_RANKS = [["Rookie", "3"], ["Squaddie", "2"], ["Sergeant", "4"], ["Captain", "1"], ["Unknown", "2"],
                ["Dead", "2"]]

# A figure by its caption, within an element: its picture as drawn, and its
# numbers (once their disclosure is open).
FIGURE_SCRIPT = """
  const figure = [...arguments[1].querySelectorAll('figure')]
    .find((f) => f.querySelector('figcaption').textContent === arguments[0]);
  const svg = figure.querySelector('svg');
  const number = (element, name) => Number(element.getAttribute(name));
  return {
    alternative: svg && svg.getAttribute('aria-label'),
    role: svg && svg.getAttribute('role'),
    texts: [...figure.querySelectorAll('svg text')].map((t) => t.textContent),
    bars: [...figure.querySelectorAll('svg rect')].map((r) =>
      [number(r, 'x'), number(r, 'width'), number(r, 'y'), number(r, 'height'), r.getAttribute('data-value')]),
    paths: [...figure.querySelectorAll('svg path.bar')].map((p) => p.getAttribute('d')),
    medians: [...figure.querySelectorAll('svg line.median-line[data-median]')].map((l) =>
      [number(l, 'x1'), Number(l.getAttribute('data-median'))]),
    table: [...figure.querySelectorAll(':scope table > tbody > tr')].map((tr) => [...tr.cells].map((c) => c.textContent)),
    leaders: [...figure.querySelectorAll('.leader')].map((l) =>
      [l.firstChild.textContent, l.lastChild.textContent]),
  };
"""


def median_text(values):
    return f"{statistics.median(values):g}"


def living_rows(roster):
    return [(i, shown_row(r)) for i, r in enumerate(listed_records(roster)) if r[0:2] != DEAD]


class GlanceTestCase(page_test.PageTestCase):
    def figure(self, caption, within=None):
        """A figure's picture and numbers; its numbers' disclosure opened as a user opens it."""
        from selenium.webdriver.common.by import By

        within = within or self.driver.find_element(By.ID, "roster-summary")
        figure = next(f for f in within.find_elements(By.TAG_NAME, "figure")
                      if f.find_element(By.TAG_NAME, "figcaption").text == caption)
        numbers = figure.find_elements(By.CSS_SELECTOR, "details.numbers")
        if numbers and not numbers[0].get_attribute("open"):
            opener = numbers[0].find_element(By.TAG_NAME, "summary")
            self.assertTrue(opener.accessible_name.startswith("Numbers"), opener.accessible_name)
            opener.click()
            # Its table is made when it is first opened.
            deadline = time.monotonic() + 30
            while not numbers[0].find_elements(By.TAG_NAME, "table"):
                self.assertLess(time.monotonic(), deadline, f"no table of numbers for {caption}")
                time.sleep(0.02)
        return self.js(FIGURE_SCRIPT, caption, within)

    def use_width(self, width, height):
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        self.addCleanup(self.driver.execute_cdp_cmd, "Emulation.clearDeviceMetricsOverride", {})


class Summary(GlanceTestCase):
    def setUp(self):
        self.open_page()
        self.assertEqual(self.convert(GLANCE), "done")

    def test_counts_per_rank_and_the_living_and_the_dead(self):
        ranks = self.figure("Soldiers per rank")
        self.assertEqual(ranks["table"], GLANCE_RANKS)
        self.assertEqual(ranks["role"], "img")
        self.assertIn("Sergeant 4", ranks["alternative"])
        # The bars' lengths are the counts on one scale; each count is drawn beside its bar.
        widths = [bar[1] for bar in ranks["bars"]]
        counts = [int(count) for _, count in GLANCE_RANKS]
        for width, number in zip(widths, counts):
            self.assertAlmostEqual(width / number, widths[2] / 4, places=6)
        self.assertEqual(ranks["texts"][1::2], [str(number) for number in counts])
        living = self.figure("Living and dead")
        self.assertEqual([row[:2] for row in living["table"]], [["Living", "12"], ["Dead", "2"]])
        self.assertEqual(self.text_of("summary"), "14 soldiers read: 12 living, 2 dead.")

    def test_each_stats_lowest_median_and_highest_over_the_living(self):
        living = living_rows(GLANCE)
        for label in STATS:
            with self.subTest(label):
                values = [int(row[STAT_AT[label]]) for _, row in living]
                shown = self.figure(label)
                expected = [str(min(values)), median_text(values), str(max(values))]
                self.assertEqual([row[1] for row in shown["table"][:3]], expected)
                self.assertEqual(shown["texts"], [expected[0], expected[2], f"median {expected[1]}"])
                # The groups hold every living soldier once; each bar is as
                # tall as its count, on one scale.
                groups = shown["table"][3:]
                self.assertEqual(sum(int(group[1]) for group in groups), len(values))
                # The bars are the path's rectangles, side by side from the left.
                bars = [[float(n) for n in found] for found in re.findall(
                    r"M([-\d.e]+) ([-\d.e]+)h([-\d.e]+)v([-\d.e]+)h", shown["paths"][0])]
                self.assertEqual(len(bars), len(groups))
                self.assertEqual([b[0] for b in bars], sorted(b[0] for b in bars))
                tallest = max(b[3] for b in bars)
                most = max(int(group[1]) for group in groups)
                for (text, soldiers), bar in zip(groups, bars):
                    low, _, high = text.partition(" to ")
                    inside = [v for v in values if int(low) <= v <= int(high or low)]
                    self.assertEqual(int(soldiers), len(inside), text)
                    self.assertAlmostEqual(bar[3], tallest * int(soldiers) / most, places=6)

    def test_the_leaders_and_a_click_shows_them_in_the_table(self):
        living = living_rows(GLANCE)
        # The dead Vic leads nothing; of the three tied on kills the first listed win.
        self.assertEqual(self.figure("Most kills")["leaders"], [["Dot", "9"], ["Ann", "7"], ["Cal", "7"]])
        self.assertEqual(self.figure("Most missions")["leaders"], [["Bea", "40"], ["Dot", "40"], ["Gil", "40"]])
        for label in STATS:
            with self.subTest(label):
                ranked = sorted(living, key=lambda soldier: (-int(soldier[1][STAT_AT[label]]), soldier[0]))
                self.assertEqual(self.figure(label)["leaders"],
                                 [[row[0], row[STAT_AT[label]]] for _, row in ranked[:3]])
        from selenium.webdriver.common.by import By

        buttons = self.driver.find_elements(By.CSS_SELECTOR, "#roster-summary .leaders-button")
        kills = next(b for b in buttons if "the most kills" in b.accessible_name)
        self.assertEqual(kills.accessible_name, "Show in the table the most kills: Dot 9 Ann 7 Cal 7")
        kills.click()
        self.wait_for_table()
        rows = self.table_rows()
        self.assertEqual([row[1] for row in rows[:3]], ["Dot", "Ann", "Cal"])
        self.assertEqual(self.js("return document.getElementById('show').value"), "living")
        self.assertEqual(self.js("return document.querySelector('#table-head th[aria-sort]').textContent"),
                         "Kills▼")
        self.assertEqual(self.js("return document.activeElement.id"), "table-scroll")


class Card(GlanceTestCase):
    def check_card(self, card, row, living):
        """The card of the soldier whose table row is `row`: its fields and its bars."""
        fields = self.js("return [...arguments[0].querySelectorAll('.card-fields > div')]"
                         ".map((d) => [d.firstChild.textContent, d.lastChild.textContent])", card)
        self.assertEqual(fields, [["Rank", row[1]], ["Missions", row[2]], ["Kills", row[3]], ["Armour", row[4]]])
        drawn = self.figure("Stats, each against the roster's median", card)
        values = [int(row[STAT_AT[label]]) for label in STATS]
        self.assertEqual([int(bar[4]) for bar in drawn["bars"]], values)
        medians = [statistics.median([int(other[STAT_AT[label]]) for _, other in living]) for label in STATS]
        self.assertEqual([median for _, median in drawn["medians"]], medians)
        # One scale: every bar and every median mark the same number of units
        # a point from the same zero.
        zero = next(bar[0] for bar, value in zip(drawn["bars"], values) if value > 0)
        scale = next(bar[1] / value for bar, value in zip(drawn["bars"], values) if value > 0)
        for (x, width, *_), value in zip(drawn["bars"], values):
            self.assertAlmostEqual(x if value >= 0 else x + width, zero, places=6)
            self.assertAlmostEqual(width, abs(value) * scale, places=6)
        for x, median in drawn["medians"]:
            self.assertAlmostEqual(x, zero + median * scale, places=6)
        self.assertEqual(drawn["table"], [[label, str(value), f"{median:g}"]
                                          for label, value, median in zip(STATS, values, medians)])
        self.assertIn(f"{STATS[3]} {values[3]} (median {medians[3]:g})", drawn["alternative"])

    def test_a_soldiers_name_opens_the_card_over_the_page(self):
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys

        self.use_width(1280, 900)
        self.open_page()
        # Bravery below 0 for one: its bar goes the other way from the same zero.
        roster = GLANCE[:68 * 4] + record(2, b"Low", 4, 1, bravery=(20, 5)) + GLANCE[68 * 4:]
        self.assertEqual(self.convert(roster), "done")
        rows = [shown_row(r) for r in listed_records(roster)]
        living = living_rows(roster)
        opener = self.driver.find_elements(By.CSS_SELECTOR, "#table-body .open-row")[4]
        self.assertEqual(opener.get_attribute("aria-haspopup"), "dialog")
        opener.click()
        dialog = self.driver.find_element(By.ID, "card-dialog")
        self.assertTrue(self.js("return arguments[0].open", dialog))
        # The focus at the card's start: its name is heard first.
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "card-name")
        self.assertEqual(dialog.accessible_name, "Low")
        card = dialog.find_element(By.CSS_SELECTOR, ".card")
        self.check_card(card, rows[4], living)
        # The next soldier of the table, then back where the card was opened.
        dialog.find_element(By.ID, "card-next").click()
        self.assertEqual(dialog.find_element(By.ID, "card-name").text, rows[5][0])
        self.check_card(dialog.find_element(By.CSS_SELECTOR, ".card"), rows[5], living)
        self.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
        self.assertFalse(self.js("return arguments[0].open", dialog))
        self.assertEqual(self.driver.switch_to.active_element, opener)
        # From the keyboard alone.
        opener.send_keys(Keys.ENTER)
        self.assertTrue(self.js("return arguments[0].open", dialog))
        self.assertEqual(dialog.find_element(By.ID, "card-name").text, "Low")

    def test_at_360_pixels_the_card_is_the_rows_open_form(self):
        from selenium.webdriver.common.by import By

        self.use_width(360, 740)
        self.open_page()
        self.assertEqual(self.convert(GLANCE), "done")
        rows = [shown_row(r) for r in listed_records(GLANCE)]
        opener = self.driver.find_elements(By.CSS_SELECTOR, "#table-body .open-row")[2]
        self.assertEqual(opener.get_attribute("aria-expanded"), "false")
        opener.click()
        self.settle()
        self.assertEqual(opener.get_attribute("aria-expanded"), "true")
        row = opener.find_element(By.XPATH, "./ancestor::tr")
        card = row.find_element(By.CSS_SELECTOR, ".card")
        self.assertTrue(card.is_displayed())
        self.check_card(card, rows[2], living_rows(GLANCE))
        # The card holds what the row's other cells would; nothing spills sideways.
        self.assertEqual([cell.is_displayed() for cell in row.find_elements(By.CSS_SELECTOR, ":scope > td")],
                         [True] + [False] * 12)
        self.assertLessEqual(self.js("return document.documentElement.scrollWidth"), 360)
        rect = card.rect
        self.assertLessEqual(rect["x"] + rect["width"], 360)
        # The rows below it follow it, once the page has been told the open
        # row's height and placed them again.
        deadline = time.monotonic() + 10
        while True:
            tops = self.js("return [...document.querySelectorAll('#table-body > tr')]"
                           ".map((r) => [r.getBoundingClientRect().top, r.getBoundingClientRect().bottom])"
                           ".sort((a, b) => a[0] - b[0])")
            if all(a[1] <= b[0] + 0.5 for a, b in zip(tops, tops[1:])):
                break
            self.assertLess(time.monotonic(), deadline, f"rows drawn over another: {tops}")
            time.sleep(0.05)
        opener.click()
        self.settle()
        self.assertEqual(row.find_elements(By.CSS_SELECTOR, ".card"), [])


def contrast(one, other):
    """The contrast ratio of two colours given as "rgb(r, g, b)"."""
    def luminance(colour):
        channels = [int(part) / 255 for part in re.findall(r"\d+", colour)[:3]]
        linear = [c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4 for c in channels]
        return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]
    high, low = sorted((luminance(one), luminance(other)), reverse=True)
    return (high + 0.05) / (low + 0.05)


class Readable(GlanceTestCase):
    """The pictures in light and dark colours and in forced colours: their
    text against their background as text must be (4.5:1), their bars and
    marks as graphics (3:1); at 360 pixels nothing spills sideways."""

    COLOURS = """
      const figure = document.querySelector('#roster-summary figure:nth-child(5)');
      const style = (selector) => getComputedStyle(figure.querySelector(selector));
      return { background: getComputedStyle(figure).backgroundColor, label: style('svg text').fill,
               bar: style('svg .bar').fill, mark: style('svg .median-mark').fill,
               caption: style('figcaption').color };
    """

    def check_colours(self, what):
        colours = self.js(self.COLOURS)
        with self.subTest(what):
            for part, least in (("label", 4.5), ("caption", 4.5), ("bar", 3), ("mark", 3)):
                self.assertGreaterEqual(contrast(colours[part], colours["background"]), least, (part, colours))

    def test_in_light_dark_and_forced_colours(self):
        self.open_page()
        self.assertEqual(self.convert(GLANCE), "done")
        try:
            for scheme in ("light", "dark"):
                self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                    "features": [{"name": "prefers-color-scheme", "value": scheme}]})
                self.check_colours(scheme)
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                "features": [{"name": "forced-colors", "value": "active"}]})
            self.check_colours("forced colours")
            # The system's own colours: the bars those of text, on its canvas.
            colours = self.js(self.COLOURS)
            self.assertEqual(colours["bar"], colours["caption"])
        finally:
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})

    def test_at_360_pixels_with_a_comparison_shown(self):
        earlier, later = earlier_and_later()
        self.use_width(360, 740)
        self.open_page()
        self.assertEqual(self.convert(later), "done")
        browser.choose_earlier_roster(self.driver, self.roster_file(earlier, "earlier.dat"))
        self.assertLessEqual(self.js("return document.documentElement.scrollWidth"), 360)
        spilled = self.js("""
          return [...document.querySelectorAll('#roster-summary, #compare, #comparison-counts li')]
            .filter((e) => e.getBoundingClientRect().right > 360).map((e) => e.textContent.slice(0, 40))""")
        self.assertEqual(spilled, [])


def earlier_and_later():
    """Two rosters made for the comparison: one promotion, one death, one
    new soldier, one gone, gains and losses, a soldier renamed in the same
    place, one moved, and two soldiers of the same name."""
    earlier = [record(1, b"Ada", 3, 2, base=base(50)), record(0, b"Bob", 1),
               record(2, b"Cid", 10, 5, armour=1, base=base(60, stamina=40, strength=30)),
               record(1, b"Dan", base=base(45)), record(0, b"Eve"), record(1, b"Sam", 2), record(0, b"Sam", 4),
               record(3, b"Gus"), record(2, b"Ivy", 8, 8)]
    later = [record(2, b"Ada", 5, 4, base=base(53, throwing=9)), record(-1, b"Bob", 2),
             record(2, b"Cid", 10, 5, base=base(60, stamina=39, strength=34)), record(1, b"Daniel", base=base(45)),
             record(0, b"Hal"), record(1, b"Sam", 3), record(0, b"Eve"), record(0, b"Sam", 4),
             record(1, b"Ivy", 8, 8)]
    return b"".join(earlier), b"".join(later)


NONE = [""] * 11
# Name, change, rank, then the changes of rank, missions, kills and the
# stats in the table's order.
EXPECTED_CHANGES = [
    ["Ada", "promoted", "Sergeant (2)", "+1", "+2", "+2", "+3", "0", "0", "0", "0", "0", "-1", "0"],
    ["Bob", "died", "Dead (-1)", "", "+1", "0", "0", "0", "0", "0", "0", "0", "0", "0"],
    ["Cid", "changed", "Sergeant (2)", "0", "0", "0", "0", "-1", "0", "0", "0", "0", "0", "+4"],
    ["Daniel", "joined", "Squaddie (1)", *NONE],  # Dan renamed in his place is another soldier
    ["Hal", "joined", "Rookie (0)", *NONE],
    ["Sam", "changed", "Squaddie (1)", "0", "+1", *["0"] * 9],  # the same place and name
    ["Eve", "unchanged", "Rookie (0)", *["0"] * 11],  # moved: her name is found once in each
    ["Sam", "joined", "Rookie (0)", *NONE],  # another place, a name found twice
    ["Ivy", "demoted", "Squaddie (1)", "-1", *["0"] * 10],
    ["Dan", "gone", "Squaddie (1)", *NONE],
    ["Sam", "gone", "Rookie (0)", *NONE],
    ["Gus", "gone", "Captain (3)", *NONE],
]
EXPECTED_COUNTS = {"joined": "3", "gone": "3", "died": "1", "promoted": "1", "demoted": "1", "changed": "2",
                   "unchanged": "1"}


class ComparisonTestCase(GlanceTestCase):
    def compare_with(self, roster, file_name="earlier.dat", timeout=120):
        """Chooses the earlier roster in the second control; waits for its file."""
        from selenium.webdriver.common.by import By

        self.driver.find_element(By.ID, "earlier-input").send_keys(str(self.roster_file(roster, file_name)))
        deadline = time.monotonic() + timeout
        while self.js("return document.body.dataset.comparison + ' ' + document.body.dataset.comparisonFile") \
                != "shown ready":
            self.assertLess(time.monotonic(), deadline, self.text_of("comparison-status"))
            time.sleep(0.05)
        self.settle()

    def counts(self):
        return self.js("return Object.fromEntries([...document.querySelectorAll('#comparison-counts strong')]"
                       ".map((s) => [s.dataset.change, s.textContent]))")


class Comparison(ComparisonTestCase):
    def test_two_rosters_give_exactly_the_changes_expected(self):
        from selenium.webdriver.common.by import By
        from selenium.webdriver.support.ui import Select

        earlier, later = earlier_and_later()
        self.open_page()
        self.assertEqual(self.convert(later), "done")
        self.compare_with(earlier)
        self.assertEqual(self.counts(), EXPECTED_COUNTS)
        self.assertIn("same place in both rosters under the same name, or else when their name is found once "
                      "in each roster", " ".join(self.text_of("comparison-rule").split()))
        self.assertEqual(self.every_row(), EXPECTED_CHANGES)
        self.assertTrue(self.driver.find_element(By.ID, "show-changes").is_selected())
        self.assertIn("Changes from earlier.dat to soldier.dat", self.text_of("table-caption"))
        # Sorted by a change, the greatest first; those without one last, ties in the table's order.
        headings = self.js("return [...document.querySelectorAll('#table-head th')].map((h) => h.textContent)")
        self.click_heading(headings.index("Missions change"))
        self.click_heading(headings.index("Missions change"))
        self.assertEqual([(row[0], row[4]) for row in self.every_row()],
                         [("Ada", "+2"), ("Bob", "+1"), ("Sam", "+1"), ("Cid", "0"), ("Eve", "0"), ("Ivy", "0"),
                          ("Daniel", ""), ("Hal", ""), ("Sam", ""), ("Dan", ""), ("Sam", ""), ("Gus", "")])
        self.click_heading(headings.index("Strength change"))
        self.assertEqual(self.every_row()[-6:][0][0], "Daniel")
        # By name, in the collation's order, those of one name in the table's.
        self.click_heading(headings.index("Name"))
        self.assertEqual([(row[0], row[1]) for row in self.every_row()],
                         [("Ada", "promoted"), ("Bob", "died"), ("Cid", "changed"), ("Dan", "gone"),
                          ("Daniel", "joined"), ("Eve", "unchanged"), ("Gus", "gone"), ("Hal", "joined"),
                          ("Ivy", "demoted"), ("Sam", "changed"), ("Sam", "joined"), ("Sam", "gone")])
        self.driver.find_element(By.ID, "file-order").click()
        self.wait_for_table()
        # The table's Show list and search.
        show = Select(self.driver.find_element(By.ID, "show"))
        show.select_by_value("gone")
        self.wait_for_table()
        self.assertEqual([row[0] for row in self.every_row()], ["Dan", "Sam", "Gus"])
        show.select_by_value("promoted")
        self.wait_for_table()
        self.assertEqual([row[0] for row in self.every_row()], ["Ada"])
        show.select_by_value("all")
        self.wait_for_table()
        self.seek("SAM")
        self.assertEqual([row[1] for row in self.every_row()], ["changed", "joined", "gone"])
        # Back to the soldiers, as they were left.
        self.driver.find_element(By.ID, "show-soldiers").click()
        self.wait_for_table()
        self.assertEqual([row[0] for row in self.every_row()], [shown_row(r)[0] for r in listed_records(later)])
        self.assertEqual([option.get_attribute("value") for option in show.options], ["all", "living", "dead"])

    def test_the_saved_comparison_reads_back_with_those_values(self):
        from selenium.webdriver.common.by import By

        earlier, later = earlier_and_later()
        self.open_page()
        self.assertEqual(self.convert(later), "done")
        self.compare_with(earlier)
        folder = pathlib.Path(self.scratch.name) / f"compared{self.runs}"
        folder.mkdir()
        browser.set_download_directory(self.driver, folder)
        self.driver.find_element(By.ID, "comparison-link").click()
        saved = browser.wait_for_download(folder / "comparison.cdf")
        self.assertTrue(saved.endswith(b"\r\n"))
        rows = list(csv.reader(io.StringIO(saved.decode("cp437"), newline=""), skipinitialspace=True))
        items = ["Rank", "Missions", "Kills", "Armour", "TimeUnits", "Stamina", "Health", "Bravery", "Reactions",
                 "Firing Accuracy", "Throwing Accuracy", "Strength"]
        self.assertEqual(rows[0], ["Name", "Change"] + [h for item in items for h in (item, f"{item} change")])
        got = [dict(zip(rows[0], row)) for row in rows[1:]]
        self.assertEqual([(row["Name"].rstrip(" "), row["Change"]) for row in got],
                         [(row[0], row[1]) for row in EXPECTED_CHANGES])
        self.assertTrue(all(len(row["Name"]) == 26 for row in got))
        numbers = ["Rank", "Missions", "Kills", "TimeUnits", "Stamina", "Health", "Bravery", "Reactions",
                   "Firing Accuracy", "Throwing Accuracy", "Strength"]
        for row, expected in zip(got, EXPECTED_CHANGES):
            with self.subTest(row["Name"]):
                # Each change as the table shows it, without its plus sign.
                self.assertEqual([row[f"{item} change"] for item in numbers],
                                 [change.lstrip("+") for change in expected[3:]])
        # Values as soldier.cdf writes them: the later roster's, the earlier's for one gone.
        ada, bob, cid, daniel = got[:4]
        self.assertEqual((ada["Rank"], ada["Missions"], ada["TimeUnits"], ada["Throwing Accuracy"]),
                         ("2", "5", " 53", " 9"))
        self.assertEqual((bob["Rank"], bob["Rank change"], bob["Missions change"]), ("-1", "", "1"))
        self.assertEqual((cid["Armour"], cid["Armour change"], cid["Stamina"]), ("None", "Personal Armour", " 39"))
        self.assertEqual((ada["Armour"], ada["Armour change"]), ("None", ""))
        self.assertEqual((daniel["Armour change"], daniel["Rank"]), ("", "1"))
        self.assertEqual((got[-1]["Name"].rstrip(), got[-1]["Rank"], got[-1]["Bravery"]), ("Gus", "3", " 110"))
        # The run's own files are as they were, the native program's.
        _, report, exported, _ = browser.run_native(page_test.NATIVE, later)
        saved_report, saved_export = (path.read_bytes() for path in self.download_both())
        self.assertBytes(report, saved_report, "soldier.txt")
        self.assertBytes(exported, saved_export, "soldier.cdf")

    def test_a_new_run_ends_the_comparison(self):
        earlier, later = earlier_and_later()
        self.open_page()
        self.assertEqual(self.convert(later), "done")
        self.compare_with(earlier)
        self.assertEqual(self.convert(earlier), "done")
        self.assertTrue(self.js("return document.getElementById('comparison').hidden"))
        self.assertTrue(self.js("return document.getElementById('table-choice').hidden"))
        self.assertEqual(len(self.every_row()), 9)
        self.assertIn("Soldiers,", self.text_of("table-caption"))


def comparison_model(earlier, later):
    """The counts of each change, worked out here on the rule the page
    states: the same place and name, else a name found once in each."""
    def soldiers(roster):
        records = listed_records(roster)
        return [record[16:42].split(b"\0", 1)[0].ljust(26, b" ") for record in records], \
            [shown_row(record)[1:] for record in records], \
            [int.from_bytes(record[0:2], "little", signed=True) for record in records]

    (names_before, rows_before, ranks_before), (names_now, rows_now, ranks_now) = soldiers(earlier), soldiers(later)
    partner = {}
    for place in range(min(len(names_before), len(names_now))):
        if names_before[place] == names_now[place]:
            partner[place] = place
    found = {}
    for side, names in ((0, names_before), (1, names_now)):
        for place, name in enumerate(names):
            entry = found.setdefault(name, [[], []])
            entry[side].append(place)
    paired = set(partner.values())
    for before, now in found.values():
        if len(before) == 1 and len(now) == 1 and now[0] not in partner and before[0] not in paired:
            partner[now[0]] = before[0]
            paired.add(before[0])
    counts = dict.fromkeys(EXPECTED_COUNTS, 0)
    for now in range(len(names_now)):
        before = partner.get(now)
        if before is None:
            kind = "joined"
        elif ranks_before[before] != -1 and ranks_now[now] == -1:
            kind = "died"
        elif ranks_before[before] != -1 and ranks_now[now] > ranks_before[before]:
            kind = "promoted"
        elif ranks_before[before] != -1 and ranks_now[now] != -1 and ranks_now[now] < ranks_before[before]:
            kind = "demoted"
        else:
            kind = "changed" if rows_before[before] != rows_now[now] else "unchanged"
        counts[kind] += 1
    counts["gone"] = len(names_before) - len(paired)
    return {kind: f"{number:,}" for kind, number in counts.items()}


def later_roster(earlier):
    """A later copy of a large roster: promotions, deaths, gains, a soldier
    gone every 5,000 (those after stand a place earlier, and are found by
    their names where these are found once) and 2,000 recruits."""
    later = bytearray()
    for place in range(0, len(earlier), 68):
        soldier_bytes = bytearray(earlier[place:place + 68])
        index = place // 68
        if index % 5000 == 4999:
            continue
        rank = int.from_bytes(soldier_bytes[0:2], "little", signed=True)
        if index % 1000 == 0 and 0 <= rank < 3:
            soldier_bytes[0:2] = (rank + 1).to_bytes(2, "little")
        elif index % 1777 == 1 and rank != -1:
            soldier_bytes[0:2] = DEAD
        elif index % 7 == 2:
            soldier_bytes[42] = (soldier_bytes[42] + 1) % 256  # time units
            kills = int.from_bytes(soldier_bytes[10:12], "little")
            soldier_bytes[10:12] = ((kills + 3) % 65536).to_bytes(2, "little")
        later += soldier_bytes
    for number in range(2000):
        later += record(1, b"Recruit %06d" % number, base=base(50))
    return bytes(later)


class MillionAgainstMillion(ComparisonTestCase):
    """1,000,000 records against 1,000,000: the counts the rule gives, the
    file of them all, and no task of the page over 100 ms from the first
    choice to the comparison's file. (How soon it is ready is measured by
    bench/web_compare.py.)"""

    def test_the_comparison_of_two_large_rosters(self):
        earlier_path = pathlib.Path(self.scratch.name) / "million.dat"
        browser.make_roster(["random", "1000000", "--seed", "11"], earlier_path)
        earlier = earlier_path.read_bytes()
        later = later_roster(earlier)
        expected = comparison_model(earlier, later)
        self.open_page()
        self.js("""
          window.longTasks = [];
          new PerformanceObserver((list) => {
            for (const task of list.getEntries()) window.longTasks.push([task.startTime, task.duration]);
          }).observe({ type: 'longtask' });""")
        self.assertEqual(self.convert(later, timeout=300), "done")
        self.compare_with(earlier, timeout=300)
        self.assertEqual(self.counts(), expected)
        shown = int(self.js("return document.getElementById('soldier-table').getAttribute('aria-rowcount')")) - 1
        self.assertEqual(shown, len(later) // 68 + int(expected["gone"].replace(",", "")))
        self.settle()
        self.assertEqual([t for t in self.js("return window.longTasks") if t[1] > 100], [],
                         "tasks of the page over 100 ms")
        # The file holds every soldier compared, a change each.
        from selenium.webdriver.common.by import By

        folder = pathlib.Path(self.scratch.name) / "compared-million"
        folder.mkdir()
        browser.set_download_directory(self.driver, folder)
        self.driver.find_element(By.ID, "comparison-link").click()
        saved = browser.wait_for_download(folder / "comparison.cdf", timeout=300)
        changes = {}
        for row in csv.reader(io.StringIO(saved.decode("cp437"), newline="")):
            changes[row[1]] = changes.get(row[1], 0) + 1
        self.assertEqual({kind: f"{changes[kind]:,}" for kind in expected}, expected)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    page_test.PAGE, page_test.NATIVE = sys.argv[1], sys.argv[2]
    browser.require_tools()
    if not pathlib.Path(page_test.PAGE).is_file():
        sys.exit(f"no page at {page_test.PAGE}: build it with cmake --preset web && cmake --build --preset web")
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
