#!/usr/bin/python3
"""musters.html in headless Chromium beside the native program, on the same
rosters: the time from choosing the file to both download links ready (as
the page measures it, from the file input's change event to the links set),
the native run's wall time with standard output to a file, and the memory
of the page's process.

    /usr/bin/python3 bench/web_run.py build-web/musters.html build/musters [RECORDS ...]

Default sizes: 100,000 and 1,000,000 records. Each size is run in three
alternating rounds (native, then page); the medians are printed with their
ratio. Memory is that of the renderer process that holds the page and its
workers (Linux, from /proc: its private memory, sampled every 50 ms), its
peak during a run and what it holds a few seconds after, once the table is
drawn; beside it what the browser's own process holds after (the Blobs of
the two files live there). The page's target: its process stays under the
size of the two outputs plus 150 MB. The page's files of the largest size
are saved by clicking the links and checked against the native program's,
so a page that only looks done cannot pass. Ends with status 1 when a
target is missed.
"""

import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "platforms" / "web"))
import browser  # noqa: E402

ROUNDS = 3
MB = 1_000_000
MEMORY_ALLOWANCE = 150 * MB  # beyond the two outputs


def native_seconds(binary, directory):
    started = time.perf_counter()
    with open(directory / "listing", "wb") as listing:
        subprocess.run([str(pathlib.Path(binary).resolve())], cwd=directory, stdout=listing,
                       stdin=subprocess.DEVNULL, check=True)
    return time.perf_counter() - started


def descendants(pid):
    """The processes below pid, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                parent = int(pathlib.Path(f"/proc/{entry}/stat").read_text().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(parent, []).append(int(entry))
    found, queue = [], [pid]
    while queue:
        for child in children.get(queue.pop(), []):
            found.append(child)
            queue.append(child)
    return found


def private_memory(pid):
    """The memory the process holds alone (its private pages, the browser's
    "memory footprint"): shared libraries and pages shared with the other
    processes of the browser are not counted."""
    total = 0
    try:
        for line in pathlib.Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            if line.startswith(("Private_Clean:", "Private_Dirty:", "Swap:")):
                total += int(line.split()[1]) * 1024
    except OSError:
        pass
    return total


def chromium_processes(driver):
    """(browser process, renderer processes) of the browser the driver started."""
    processes = descendants(driver.service.process.pid)
    kinds = {}
    for pid in processes:
        try:
            # Processes forked from the zygote give their command line as one string.
            command = b" ".join(pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")).split()
        except OSError:
            continue
        if not command or b"chromium" not in command[0]:
            continue
        kind = next((arg.split(b"=", 1)[1] for arg in command if arg.startswith(b"--type=")), b"browser")
        kinds.setdefault(kind, []).append(pid)
    browsers = kinds.get(b"browser", [])
    return (browsers[0] if browsers else None), kinds.get(b"renderer", [])


class MemoryWatch:
    """Samples the largest renderer's resident memory until stopped."""

    def __init__(self, driver):
        self.driver = driver
        self.peak = 0
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.watch, daemon=True)
        self.thread.start()

    def renderer(self):
        _, renderers = chromium_processes(self.driver)
        return max((private_memory(pid) for pid in renderers), default=0)

    def watch(self):
        while not self.stopping.wait(0.05):
            self.peak = max(self.peak, self.renderer())

    def stop(self):
        self.stopping.set()
        self.thread.join()


def page_run(driver, page, roster):
    """The page's time to the links, and its memory: peak, settled, and the browser's after."""
    driver.get(browser.page_url(page))
    time.sleep(0.5)
    watch = MemoryWatch(driver)
    browser.choose_roster(driver, roster)
    state = browser.wait_for_run(driver, timeout=600)
    if state != "done":
        raise SystemExit(f"the page's run ended as {state}: "
                         + driver.execute_script("return document.getElementById('status').textContent"))
    time.sleep(5)  # the table's workers done, the run's worker ended
    watch.stop()
    settled = watch.renderer()
    browser_pid, _ = chromium_processes(driver)
    return (int(driver.execute_script("return document.body.dataset.elapsedMs")) / 1000,
            max(watch.peak, settled), settled, private_memory(browser_pid))


def check_files(driver, scratch):
    from selenium.webdriver.common.by import By

    saved = scratch / "saved"
    saved.mkdir()
    browser.set_download_directory(driver, saved)
    for name in ("soldier.txt", "soldier.cdf"):
        driver.find_element(By.CSS_SELECTOR, f'a[download="{name}"]').click()
        browser.wait_for_download(saved / name, timeout=600)
        if browser.digest(saved / name) != browser.digest(scratch / name):
            raise SystemExit(f"{name} of the page differs from the native program's")
        (saved / name).unlink()  # room on the disk for the next


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    page, binary = sys.argv[1], sys.argv[2]
    sizes = [int(n) for n in sys.argv[3:]] or [100_000, 1_000_000]
    browser.require_tools()
    driver = browser.start_browser()
    missed = []
    try:
        print(f"musters.html: {pathlib.Path(page).stat().st_size:,} bytes")
        print(f"{'records':>10} {'native s':>9} {'page s':>8} {'page/native':>11} {'outputs MB':>10} "
              f"{'page peak MB':>12} {'page after MB':>13} {'browser after MB':>16}")
        for count in sizes:
            with tempfile.TemporaryDirectory(prefix="musters-web-bench-") as scratch:
                scratch = pathlib.Path(scratch)
                roster = scratch / "soldier.dat"
                browser.make_roster(["random", str(count), "--seed", "11"], roster)
                native, web = [], []
                for _ in range(ROUNDS):
                    native.append(native_seconds(binary, scratch))
                    web.append(page_run(driver, page, roster))
                outputs = (scratch / "soldier.txt").stat().st_size + (scratch / "soldier.cdf").stat().st_size
                seconds = statistics.median(w[0] for w in web)
                peak = max(w[1] for w in web)
                settled = statistics.median(w[2] for w in web)
                after = statistics.median(w[3] for w in web)
                print(f"{count:>10,} {statistics.median(native):>9.3f} {seconds:>8.3f} "
                      f"{seconds / statistics.median(native):>11.2f} {outputs / MB:>10.0f} {peak / MB:>12.0f} "
                      f"{settled / MB:>13.0f} {after / MB:>16.0f}", flush=True)
                print(f"{'':>10} page s of each round: " + ", ".join(f"{w[0]:.2f}" for w in web))
                if peak > outputs + MEMORY_ALLOWANCE:
                    missed.append(f"{count:,} records: the page's process peaked at {peak / MB:.0f} MB, over "
                                  f"the outputs' {outputs / MB:.0f} MB plus 150 MB")
                if count == max(sizes):
                    check_files(driver, scratch)
                    print(f"{count:,} records: both files saved from the page equal the native program's")
    finally:
        browser.stop_browser(driver)
    for line in missed:
        print("target missed:", line)
    print("memory target (the page's process under the outputs plus 150 MB):", "missed" if missed else "met")
    sys.exit(1 if missed else 0)


if __name__ == "__main__":
    main()
