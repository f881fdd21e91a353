#!/usr/bin/python3
"""musters.html in headless Chromium beside the native program, on the same
rosters: the time from choosing the file to both download links ready (as
the page measures it, from the file input's change to the links set), and
the native run's wall time with standard output to a file.

    /usr/bin/python3 bench/web_run.py build-web/musters.html build/musters [RECORDS ...]

Default sizes: 100,000 and 1,000,000 records. Each size is run three times
on each side; the medians are printed with their ratio. The page's files of
the largest size are saved by clicking the links and checked against the
native program's, so a page that only looks done cannot pass.
"""

import hashlib
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "web"))
import browser  # noqa: E402

RUNS = 3


def native_seconds(binary, directory):
    started = time.perf_counter()
    with open(directory / "listing", "wb") as listing:
        subprocess.run([str(pathlib.Path(binary).resolve())], cwd=directory, stdout=listing,
                       stdin=subprocess.DEVNULL, check=True)
    return time.perf_counter() - started


def digest(path):
    sha = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            sha.update(block)
    return sha.hexdigest()


def page_seconds(driver, page, roster):
    driver.get(browser.page_url(page))
    browser.choose_roster(driver, roster)
    state = browser.wait_for_run(driver, timeout=600)
    if state != "done":
        raise SystemExit(f"the page's run ended as {state}: "
                         + driver.execute_script("return document.getElementById('status').textContent"))
    return int(driver.execute_script("return document.body.dataset.elapsedMs")) / 1000


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    page, binary = sys.argv[1], sys.argv[2]
    sizes = [int(n) for n in sys.argv[3:]] or [100_000, 1_000_000]
    browser.require_tools()
    driver = browser.start_browser()
    try:
        print(f"musters.html: {pathlib.Path(page).stat().st_size:,} bytes")
        print(f"{'records':>10} {'native s':>9} {'page s':>8} {'page/native':>11}")
        for count in sizes:
            with tempfile.TemporaryDirectory(prefix="musters-web-bench-") as scratch:
                scratch = pathlib.Path(scratch)
                roster = scratch / "soldier.dat"
                browser.make_roster(["random", str(count), "--seed", "11"], roster)
                native = statistics.median(native_seconds(binary, scratch) for _ in range(RUNS))
                web = statistics.median(page_seconds(driver, page, roster) for _ in range(RUNS))
                print(f"{count:>10,} {native:>9.3f} {web:>8.3f} {web / native:>11.2f}", flush=True)
                if count == max(sizes):
                    saved = scratch / "saved"
                    saved.mkdir()
                    browser.set_download_directory(driver, saved)
                    from selenium.webdriver.common.by import By
                    for name in ("soldier.txt", "soldier.cdf"):
                        driver.find_element(By.CSS_SELECTOR, f'a[download="{name}"]').click()
                        browser.wait_for_download(saved / name, timeout=600)
                        if digest(saved / name) != digest(scratch / name):
                            raise SystemExit(f"{name} of the page differs from the native program's")
                        (saved / name).unlink()  # room on the disk for the next
                    print(f"{count:,} records: both files saved from the page equal the native program's")
    finally:
        browser.stop_browser(driver)


if __name__ == "__main__":
    main()
