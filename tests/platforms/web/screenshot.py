#!/usr/bin/python3
"""The pictures of the page in the README and doc/: musters.html after a run
on the example roster, in headless Chromium.

    /usr/bin/python3 tests/platforms/web/screenshot.py build-web/musters.html doc/web-page.png
    /usr/bin/python3 tests/platforms/web/screenshot.py build-web/musters.html doc/web-summary.png summary
    /usr/bin/python3 tests/platforms/web/screenshot.py build-web/musters.html doc/web-card.png card
    /usr/bin/python3 tests/platforms/web/screenshot.py build-web/musters.html doc/web-comparison.png comparison

The first is the top of the page as a run leaves it (its table sorted by
kills, below); the others show the roster at a glance, a soldier's card, and the comparison
with an earlier copy of the example (made here from it).
"""

import pathlib
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import browser  # noqa: E402

EXAMPLE = browser.REPO / "examples" / "soldier.dat"


def earlier_example(folder):
    """The example as it stood before: Ada a Squaddie with fewer missions,
    kills and time units, Carla alive, Bram not yet there, Gus still there."""
    records = [bytearray(EXAMPLE.read_bytes()[at:at + 68]) for at in range(0, EXAMPLE.stat().st_size, 68)]
    ada, bram, carla, dmitri, eleanor = records[:5]
    ada[0:2] = (1).to_bytes(2, "little")
    ada[8:10] = (11).to_bytes(2, "little")
    ada[10:12] = (6).to_bytes(2, "little")
    ada[53] -= 3
    carla[0:2] = (1).to_bytes(2, "little")
    dmitri[8:10] = (4).to_bytes(2, "little")
    eleanor[8:10] = (29).to_bytes(2, "little")
    eleanor[10:12] = (24).to_bytes(2, "little")
    gus = bytearray(bram)
    gus[16:42] = b"Gus Lindqvist".ljust(26, b"\0")
    gus[0:2] = (2).to_bytes(2, "little")
    path = pathlib.Path(folder) / "earlier.dat"
    path.write_bytes(b"".join([ada, carla, dmitri, eleanor, *records[5:], gus]))
    return path


def settle(driver, wait=300):
    driver.execute_async_script(
        f"const done = arguments[0]; setTimeout(() => requestAnimationFrame(() => done()), {wait});")


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    page, picture = sys.argv[1], sys.argv[2]
    what = sys.argv[3] if len(sys.argv) == 4 else "page"
    if what not in ("page", "summary", "card", "comparison"):
        sys.exit(__doc__)
    browser.require_tools()
    driver = browser.start_browser(width=1280, height={"page": 1280, "comparison": 1100}.get(what, 900))
    try:
        from selenium.webdriver.common.by import By

        driver.get(browser.page_url(page))
        browser.choose_roster(driver, EXAMPLE)
        state = browser.wait_for_run(driver)
        if state != "done":
            sys.exit(f"the run on the example ended as {state}")
        if what == "page":
            # The table sorted by kills, its window of rows drawn; the page from its top.
            driver.find_elements(By.CSS_SELECTOR, "#table-head th button")[3].click()
            settle(driver)
            driver.execute_script("window.scrollTo(0, 0)")
        elif what == "summary":
            driver.execute_script("document.getElementById('results-heading').scrollIntoView()")
        elif what == "card":
            driver.execute_script("document.getElementById('table-scroll').scrollIntoView()")
            driver.find_elements(By.CSS_SELECTOR, "#table-body .open-row")[4].click()
        else:
            with tempfile.TemporaryDirectory(prefix="musters-picture-") as folder:
                browser.choose_earlier_roster(driver, earlier_example(folder))
            driver.execute_script("document.getElementById('table-choice').scrollIntoView()")
        settle(driver)
        driver.save_screenshot(picture)
    finally:
        browser.stop_browser(driver)


if __name__ == "__main__":
    main()
