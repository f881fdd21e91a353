#!/usr/bin/python3
"""The README's picture of the page: musters.html after a run on the example
roster, in headless Chromium.

    /usr/bin/python3 tests/platforms/web/screenshot.py build-web/musters.html doc/web-page.png
"""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import browser  # noqa: E402


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    page, picture = sys.argv[1], sys.argv[2]
    browser.require_tools()
    driver = browser.start_browser(width=1280, height=1280)
    try:
        driver.get(browser.page_url(page))
        browser.choose_roster(driver, browser.REPO / "examples" / "soldier.dat")
        state = browser.wait_for_run(driver)
        if state != "done":
            sys.exit(f"the run on the example ended as {state}")
        # The table sorted by kills, its window of rows drawn.
        from selenium.webdriver.common.by import By
        driver.find_elements(By.CSS_SELECTOR, "#table-head th button")[3].click()
        driver.execute_async_script(
            "const done = arguments[0]; setTimeout(() => requestAnimationFrame(() => done()), 300);")
        driver.save_screenshot(picture)
    finally:
        browser.stop_browser(driver)


if __name__ == "__main__":
    main()
