#!/usr/bin/python3
"""musters.html audited as an accessibility reviewer would: axe-core in the
page before, during and after runs (a good one and a failed one), with the
roster's summary, a comparison with an earlier roster and a soldier's card
shown, wide and narrow, light and dark; and Lighthouse, over 127.0.0.1, on
its own screen and on the phone of the page's tests (360 by 740), on the
page as it loads, while a roster converts, after the run, and with a
comparison and a card shown.

    tests/platforms/web/install_audits.sh
    /usr/bin/python3 tests/platforms/web/audit_test.py build-web/musters.html

axe-core, Lighthouse and puppeteer-core are the versions of package.json and
its lock file, installed by install_audits.sh; Lighthouse drives Debian's chromium.
"""

import functools
import http.server
import json
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import browser  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
MODULES = HERE / "node_modules"
PAGE = None
CATEGORIES = ("performance", "accessibility", "best-practices")


def require_audit_tools():
    """Stops at once, naming what is missing."""
    if shutil.which("node") is None:
        sys.exit("the page's audits need node (Debian's nodejs)")
    for module in ("axe-core", "lighthouse", "puppeteer-core"):
        if not (MODULES / module / "package.json").is_file():
            sys.exit(f"the page's audits need {module}: run {HERE / 'install_audits.sh'}")


class Axe(unittest.TestCase):
    """No violation of axe-core's rules in any state the page can be in."""

    @classmethod
    def setUpClass(cls):
        cls.driver = browser.start_browser(1280, 900)
        cls.axe = (MODULES / "axe-core" / "axe.min.js").read_text(encoding="utf-8")
        cls.scratch = tempfile.TemporaryDirectory(prefix="musters-audit-")
        cls.example = browser.REPO / "examples" / "soldier.dat"
        cls.large = pathlib.Path(cls.scratch.name) / "large.dat"
        browser.make_roster(["random", "400000", "--seed", "8"], cls.large)
        cls.earlier = earlier_roster(pathlib.Path(cls.scratch.name))

    @classmethod
    def tearDownClass(cls):
        browser.stop_browser(cls.driver)
        cls.scratch.cleanup()

    def violations(self):
        """axe-core's findings in the page as it stands: rule, impact and the first places."""
        self.driver.execute_script(self.axe)
        return self.driver.execute_async_script("""
          const done = arguments[arguments.length - 1];
          axe.run(document, { resultTypes: ['violations'] }).then((result) => done(result.violations.map(
            (v) => [v.id, v.impact, v.nodes.slice(0, 3).map((node) => node.target.join(' '))])));""")

    def audit(self, what):
        with self.subTest(what):
            self.assertEqual(self.violations(), [], what)

    def open_page(self, fragment=""):
        self.driver.get(browser.page_url(PAGE) + fragment)

    def compare_and_open_a_card(self, open_card):
        """Compares the roster shown with an earlier one, then opens a soldier."""
        browser.choose_earlier_roster(self.driver, self.earlier)
        self.audit("a comparison shown")
        from selenium.webdriver.common.by import By

        self.driver.find_element(By.ID, "show-soldiers").click()
        open_card()
        self.audit("a comparison and a card shown")

    def test_every_state_of_the_page(self):
        from selenium.webdriver.common.by import By

        self.open_page()
        self.audit("before a run")
        browser.choose_roster(self.driver, self.large)
        self.assertEqual(self.driver.execute_script("return document.body.dataset.state"), "running")
        self.audit("during a run")
        self.assertEqual(browser.wait_for_run(self.driver, 120), "done")
        self.audit("after a run")
        self.driver.find_elements(By.CSS_SELECTOR, "#table-head th button")[3].click()
        self.driver.find_element(By.ID, "search").send_keys("ab")
        self.audit("sorted and searched")
        self.compare_and_open_a_card(
            lambda: self.driver.find_elements(By.CSS_SELECTOR, "#table-body .open-row")[0].click())
        browser.choose_roster(self.driver, self.large)
        browser.choose_roster(self.driver, self.example)
        self.assertEqual(browser.wait_for_run(self.driver), "done")
        self.audit("after a run that replaced another")
        self.open_page("#storage=1000")
        browser.choose_roster(self.driver, self.large)
        self.assertEqual(browser.wait_for_run(self.driver, 120), "failed")
        self.audit("after a failed run")

    def test_narrow_screen_and_dark_scheme(self):
        from selenium.webdriver.common.by import By

        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": 360, "height": 740, "deviceScaleFactor": 1, "mobile": False})
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": "dark"}]})
        try:
            self.open_page()
            self.audit("narrow and dark, before a run")
            browser.choose_roster(self.driver, self.example)
            self.assertEqual(browser.wait_for_run(self.driver), "done")
            self.audit("narrow and dark, after a run")
            self.driver.find_elements(By.CSS_SELECTOR, "#table-body .open-row")[1].click()
            self.audit("narrow and dark, a row open")
            self.compare_and_open_a_card(
                lambda: self.driver.find_elements(By.CSS_SELECTOR, "#table-body .open-row")[2].click())
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
            self.open_page("#storage=1000")
            browser.choose_roster(self.driver, self.large)
            self.assertEqual(browser.wait_for_run(self.driver, 120), "failed")
            self.audit("narrow, after a failed run")
        finally:
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
            self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def earlier_roster(folder):
    """An earlier copy of the example roster: its first soldier not yet
    there, the last one a rank lower."""
    roster = bytearray((browser.REPO / "examples" / "soldier.dat").read_bytes()[68:])
    rank = int.from_bytes(roster[-68:-66], "little", signed=True)
    roster[-68:-66] = max(0, rank - 1).to_bytes(2, "little")
    path = folder / "earlier.dat"
    path.write_bytes(bytes(roster))
    return path


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass


class Lighthouse(unittest.TestCase):
    """Scores of 100 for performance, accessibility and best practices."""

    def serve(self, folder):
        """The folder over HTTP on 127.0.0.1 only, stopped when the test ends."""
        server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(QuietHandler, directory=str(folder)))
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()

        def stop():
            server.shutdown()
            server.server_close()
            thread.join()
        self.addCleanup(stop)
        return f"http://127.0.0.1:{server.server_address[1]}/"

    def test_the_page_loaded_converting_and_after_the_run(self):
        with tempfile.TemporaryDirectory(prefix="musters-lighthouse-") as folder:
            shutil.copy(PAGE, pathlib.Path(folder) / "musters.html")
            url = self.serve(folder) + "musters.html"
            run = subprocess.run(
                ["node", str(HERE / "lighthouse_flow.mjs"), url, str(browser.REPO / "examples" / "soldier.dat"),
                 shutil.which("chromium"), str(earlier_roster(pathlib.Path(folder)))],
                cwd=HERE, capture_output=True, text=True, timeout=600, check=False)
        self.assertEqual(run.returncode, 0, run.stderr[-3000:])
        result = json.loads(run.stdout.strip().splitlines()[-1])
        print(f"\nLighthouse {result['lighthouse']}:", file=sys.stderr)
        self.assertEqual([step["mode"] for step in result["steps"]],
                         ["navigation", "timespan", "snapshot", "snapshot"] * 2)
        self.assertEqual([step["name"] for step in result["steps"]][3::4],
                         ["a comparison and a card shown (default)", "a comparison and a card shown (phone)"])
        for step in result["steps"]:
            print(f"  {step['name']} ({step['mode']}): {step['scores']}; below 1: {step['short']}", file=sys.stderr)
            with self.subTest(step["name"]):
                # 1 is 100; true where every audit of a category that weighs
                # none of them (a snapshot's performance) passed.
                for category, score in step["scores"].items():
                    self.assertIn(score, (1, True), f"{category}: {step['short']}")
                self.assertEqual([u for u in step["requests"] if u != url and not u.startswith("blob:")], [])
        for step in result["steps"][0::4] + result["steps"][2::4] + result["steps"][3::4]:
            self.assertEqual(set(step["scores"]), set(CATEGORIES), step["name"])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PAGE = sys.argv[1]
    browser.require_tools()
    require_audit_tools()
    if not pathlib.Path(PAGE).is_file():
        sys.exit(f"no page at {PAGE}: build it with cmake --preset web && cmake --build --preset web")
    unittest.main(argv=[sys.argv[0], *sys.argv[2:]], verbosity=2)
