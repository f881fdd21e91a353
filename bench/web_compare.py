#!/usr/bin/python3
"""The comparison of two large rosters in musters.html, in headless
Chromium: after a run on the later roster, the time from choosing the
earlier one to the comparison shown (its counts and its table drawn) and to
its file's link ready, as the page measures them from the input's change
event; and the page's longest task from that choice on.

    /usr/bin/python3 bench/web_compare.py build-web/musters.html [RECORDS]

Default: 1,000,000 records against the later copy that
tests/platforms/web/glance_test.py makes of them (gains, promotions, deaths,
a soldier gone every 5,000 and 2,000 recruits). Three rounds, each in a
fresh page; prints each round and the medians. The targets: shown within
2 s of the choice, no task over 100 ms. Ends with status 1 when one is
missed.
"""

import pathlib
import statistics
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "platforms" / "web"))
import browser  # noqa: E402
import glance_test  # noqa: E402

ROUNDS = 3
TARGET_MS = 2000
LONGEST_MS = 100


def one_round(driver, page, later, earlier):
    driver.get(browser.page_url(page))
    browser.choose_roster(driver, later)
    if browser.wait_for_run(driver, 300) != "done":
        sys.exit("the run on the later roster failed")
    time.sleep(1)  # the table drawn and its workers done
    driver.execute_script("""
      window.longTasks = [];
      new PerformanceObserver((list) => {
        for (const task of list.getEntries()) window.longTasks.push(task.duration);
      }).observe({ type: 'longtask' });""")
    driver.find_element("id", "earlier-input").send_keys(str(earlier))
    deadline = time.monotonic() + 300
    while driver.execute_script("return document.body.dataset.comparison + ' ' + "
                                "document.body.dataset.comparisonFile") != "shown ready":
        if time.monotonic() > deadline:
            sys.exit("the comparison did not end within 300 s")
        time.sleep(0.05)
    time.sleep(0.5)
    shown, filed, tasks = driver.execute_script(
        "return [Number(document.body.dataset.comparedMs), Number(document.body.dataset.comparisonFileMs),"
        " window.longTasks]")
    return shown, filed, max(tasks, default=0)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    page = sys.argv[1]
    records = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    browser.require_tools()
    with tempfile.TemporaryDirectory(prefix="musters-compare-") as folder:
        folder = pathlib.Path(folder)
        earlier = folder / "earlier.dat"
        browser.make_roster(["random", str(records), "--seed", "11"], earlier)
        later = folder / "soldier.dat"
        later.write_bytes(glance_test.later_roster(earlier.read_bytes()))
        later_records = later.stat().st_size // 68
        driver = browser.start_browser(1280, 900)
        try:
            rounds = []
            for number in range(ROUNDS):
                rounds.append(one_round(driver, page, later, earlier))
                print(f"round {number + 1}: shown {rounds[-1][0]} ms, file ready {rounds[-1][1]} ms, "
                      f"longest task {rounds[-1][2]:.0f} ms", flush=True)
        finally:
            browser.stop_browser(driver)
    shown = statistics.median(r[0] for r in rounds)
    filed = statistics.median(r[1] for r in rounds)
    longest = max(r[2] for r in rounds)
    print(f"{records:,} against {later_records:,} records: "
          f"shown {shown:.0f} ms, file ready {filed:.0f} ms (medians of {ROUNDS}); longest task {longest:.0f} ms")
    missed = shown > TARGET_MS or longest > LONGEST_MS
    if missed:
        print(f"target missed: shown within {TARGET_MS} ms, no task over {LONGEST_MS} ms")
    sys.exit(1 if missed else 0)


if __name__ == "__main__":
    main()
