#!/usr/bin/python3
"""musters.html in headless Chromium beside the native program, on the same
rosters: the time from choosing the file to both download links ready (as
the page measures it, from the file input's change event to the links set),
the native run's wall time with standard output to a file, the memory of
the whole browser, and the longest task of the page's main thread with the
processor slowed four times.

    /usr/bin/python3 bench/web_run.py build-web/musters.html build/musters [RECORDS ...]

Default sizes: 100,000 and 1,000,000 records. Each size is run in three
alternating rounds (native, then page); the medians are printed with their
ratio.

Memory is the proportional set size (Pss of /proc/PID/smaps_rollup) summed
over every process of the browser, so that pages shared between them count
once, each round in a browser of its own: the idle page's, just before the
file is chosen, then its peak above
that, sampled every 50 ms from the choice to a few seconds after the run,
and what stays above it then: the medians of the rounds, in all and
without the pages of files (Pss_Anon and Pss_Shmem; the share of the
libraries' pages moves with the other programs that map them, on a shared
machine by tens of megabytes in a run). The target: the peak without
files' pages stays within the size of the two outputs plus 120 MiB.

The longest task: one more round with the main thread slowed four times
(Emulation.setCPUThrottlingRate; the workers run at full speed), the page's
long tasks (PerformanceObserver 'longtask', every task over 50 ms) taken
from the choice of the file to the links and the table drawn, then through
four wheel steps on the table, a sort by kills, a sort by name, a search
and a press of End in the table. The target: none over 100 ms.

The page's files of the largest size are saved by clicking the links and
checked against the native program's, so a page that only looks done cannot
pass. Ends with status 1 when a target is missed.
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
MIB = 1 << 20
MEMORY_ALLOWANCE = 120 * MIB  # beyond the two outputs
LONGEST_TASK = 100  # ms, at four times slower
THROTTLING = 4


def native_seconds(binary, directory):
    started = time.perf_counter()
    with open(directory / "listing", "wb") as listing:
        subprocess.run([str(pathlib.Path(binary).resolve())], cwd=directory, stdout=listing,
                       stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, check=True)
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


def pss(pid):
    """The process's proportional set size: its private pages and its share
    of those it shares, in all (Pss) and without the pages of files
    (Pss_Anon and Pss_Shmem): the share of a library's pages moves with the
    other programs that map it, on a shared machine by tens of megabytes
    while the page runs."""
    total = own = 0
    try:
        for line in pathlib.Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            if line.startswith("Pss:"):
                total = int(line.split()[1]) * 1024
            elif line.startswith(("Pss_Anon:", "Pss_Shmem:")):
                own += int(line.split()[1]) * 1024
    except OSError:
        pass
    return total, own


class BrowserMemory:
    """The whole browser's Pss, in all and without files' pages, sampled
    every 50 ms until stopped."""

    def __init__(self, driver):
        self.root = driver.service.process.pid
        self.peak = (0, 0)
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.watch, daemon=True)

    def now(self):
        sizes = [pss(pid) for pid in descendants(self.root)]
        return sum(total for total, _ in sizes), sum(own for _, own in sizes)

    def start(self):
        self.thread.start()

    def watch(self):
        while not self.stopping.wait(0.05):
            total, own = self.now()
            self.peak = (max(self.peak[0], total), max(self.peak[1], own))

    def stop(self):
        self.stopping.set()
        self.thread.join()


def idle_memory(memory):
    """The idle page's memory: the median of a second of samples of each."""
    samples = []
    for _ in range(10):
        samples.append(memory.now())
        time.sleep(0.1)
    return tuple(statistics.median(sample[i] for sample in samples) for i in (0, 1))


def open_idle_page(driver, page):
    driver.get(browser.page_url(page))
    # The page drawn, its first work done and the last page's memory given back.
    time.sleep(2)


def page_run(page, roster, keep=False):
    """The page's time to the links, and the browser's memory: idle, peak and
    settled, in a browser of its own (one that ran the page before still
    gives back the memory of that run while the next one starts). With
    `keep`, the browser too, left open."""
    driver = browser.start_browser(1280, 900)
    try:
        return (*measured_run(driver, page, roster), driver if keep else None)
    finally:
        if not keep:
            browser.stop_browser(driver)


def measured_run(driver, page, roster):
    open_idle_page(driver, page)
    memory = BrowserMemory(driver)
    idle = idle_memory(memory)
    memory.start()
    browser.choose_roster(driver, roster)
    state = browser.wait_for_run(driver, timeout=600)
    if state != "done":
        raise SystemExit(f"the page's run ended as {state}: "
                         + driver.execute_script("return document.getElementById('status').textContent"))
    time.sleep(5)  # the table's workers done, the run's worker ended
    memory.stop()
    settled = memory.now()
    peak = tuple(max(memory.peak[i], settled[i]) for i in (0, 1))
    # Above the idle page: peak and settled, in all and without files' pages.
    return (int(driver.execute_script("return document.body.dataset.elapsedMs")) / 1000,
            idle, tuple(p - i for p, i in zip(peak, idle)), tuple(s - i for s, i in zip(settled, idle)))


def wait_for_table(driver, timeout=300):
    deadline = time.monotonic() + timeout
    while driver.execute_script("return document.getElementById('soldier-table').hasAttribute('aria-busy')"):
        if time.monotonic() > deadline:
            raise SystemExit("the table stayed busy")
        time.sleep(0.05)


def settle(driver, seconds=1.0):
    time.sleep(seconds)
    driver.execute_async_script(
        "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));")


def longest_tasks(page, roster):
    """The page's longest main-thread task in each step, in ms, with the
    processor slowed, in a browser of its own."""
    driver = browser.start_browser(1280, 900)
    try:
        return throttled_steps(driver, page, roster)
    finally:
        browser.stop_browser(driver)


def throttled_steps(driver, page, roster):
    from selenium.webdriver.common.by import By

    open_idle_page(driver, page)
    driver.execute_script("""
      window.longTasks = [];
      new PerformanceObserver((list) => {
        for (const task of list.getEntries()) window.longTasks.push(task.duration);
      }).observe({ type: 'longtask' });""")
    tasks = {}

    def step(name, action):
        driver.execute_script("window.longTasks = []")
        action()
        settle(driver)
        durations = driver.execute_script("return window.longTasks")
        tasks[name] = max(durations, default=0)

    driver.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": THROTTLING})
    try:
        def convert():
            browser.choose_roster(driver, roster)
            if browser.wait_for_run(driver, timeout=900) != "done":
                raise SystemExit("the page's throttled run failed")
            settle(driver, 3)
        step("converting and drawing", convert)
        box = driver.find_element(By.ID, "table-scroll")
        rect = driver.execute_script("const r = arguments[0].getBoundingClientRect();"
                                     "return [r.left + r.width / 2, r.top + Math.min(r.height / 2, 200)]", box)

        def wheel():
            for _ in range(4):
                driver.execute_cdp_cmd("Input.dispatchMouseEvent", {
                    "type": "mouseWheel", "x": rect[0], "y": rect[1], "deltaX": 0, "deltaY": 300})
                time.sleep(0.3)
        step("scrolling (wheel)", wheel)

        def sort(index):
            def action():
                driver.find_elements(By.CSS_SELECTOR, "#table-head th button")[index].click()
                wait_for_table(driver)
            return action
        step("sorting by kills", sort(3))
        step("sorting by name", sort(0))

        def search():
            driver.find_element(By.ID, "search").send_keys("ab")
            deadline = time.monotonic() + 300
            while driver.execute_script("return document.getElementById('table-count').dataset.query") != "ab":
                if time.monotonic() > deadline:
                    raise SystemExit("the search was not shown")
                time.sleep(0.05)
            wait_for_table(driver)
        step("searching", search)

        def end():
            driver.execute_cdp_cmd("Input.dispatchMouseEvent", {
                "type": "mousePressed", "x": rect[0], "y": rect[1], "button": "left", "clickCount": 1})
            driver.execute_cdp_cmd("Input.dispatchMouseEvent", {
                "type": "mouseReleased", "x": rect[0], "y": rect[1], "button": "left", "clickCount": 1})
            for kind in ("rawKeyDown", "keyUp"):
                driver.execute_cdp_cmd("Input.dispatchKeyEvent", {
                    "type": kind, "key": "End", "code": "End", "windowsVirtualKeyCode": 35,
                    "modifiers": 2 if kind == "rawKeyDown" else 0})
        step("End in the table", end)
    finally:
        driver.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 1})
    return tasks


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
    missed = []
    driver = None
    try:
        print(f"musters.html: {pathlib.Path(page).stat().st_size:,} bytes")
        print(f"{'records':>10} {'native s':>9} {'page s':>8} {'page/native':>11} {'outputs MiB':>11} "
              f"{'idle MiB':>8} {'peak above':>10} {'after above':>11} {'peak, no files':>14} "
              f"{'after, no files':>15}")
        for count in sizes:
            with tempfile.TemporaryDirectory(prefix="musters-web-bench-") as scratch:
                scratch = pathlib.Path(scratch)
                roster = scratch / "soldier.dat"
                browser.make_roster(["random", str(count), "--seed", "11"], roster)
                native, web = [], []
                for round_number in range(ROUNDS):
                    native.append(native_seconds(binary, scratch))
                    last = count == max(sizes) and round_number == ROUNDS - 1
                    web.append(page_run(page, roster, keep=last))
                    if last:
                        driver = web[-1][-1]
                outputs = (scratch / "soldier.txt").stat().st_size + (scratch / "soldier.cdf").stat().st_size
                seconds = statistics.median(w[0] for w in web)
                idle = statistics.median(w[1][0] for w in web)
                # Medians of the rounds, in all and without the pages of files.
                peak, settled = ([statistics.median(w[at][i] for w in web) for i in (0, 1)] for at in (2, 3))
                print(f"{count:>10,} {statistics.median(native):>9.3f} {seconds:>8.3f} "
                      f"{seconds / statistics.median(native):>11.2f} {outputs / MIB:>11.0f} {idle / MIB:>8.0f} "
                      f"{peak[0] / MIB:>10.0f} {settled[0] / MIB:>11.0f} {peak[1] / MIB:>14.0f} "
                      f"{settled[1] / MIB:>15.0f}", flush=True)
                print(f"{'':>10} page s of each round: " + ", ".join(f"{w[0]:.2f}" for w in web)
                      + "; peak above idle MiB of each, in all / without files: "
                      + ", ".join(f"{w[2][0] / MIB:.0f} / {w[2][1] / MIB:.0f}" for w in web))
                if peak[1] > outputs + MEMORY_ALLOWANCE:
                    missed.append(f"{count:,} records: the browser peaked {peak[1] / MIB:.0f} MiB above the idle "
                                  f"page without files' pages ({peak[0] / MIB:.0f} MiB in all), over the "
                                  f"outputs' {outputs / MIB:.0f} MiB plus 120 MiB")
                tasks = longest_tasks(page, roster)
                print(f"{'':>10} longest task at {THROTTLING}x slower, ms: "
                      + ", ".join(f"{name} {ms:.0f}" for name, ms in tasks.items()), flush=True)
                over = {name: ms for name, ms in tasks.items() if ms > LONGEST_TASK}
                if over:
                    missed.append(f"{count:,} records: tasks over {LONGEST_TASK} ms at {THROTTLING}x slower: "
                                  + ", ".join(f"{name} {ms:.0f} ms" for name, ms in over.items()))
                if count == max(sizes):
                    check_files(driver, scratch)
                    print(f"{count:,} records: both files saved from the page equal the native program's")
    finally:
        if driver:
            browser.stop_browser(driver)
    for line in missed:
        print("target missed:", line)
    print("targets (the browser within the outputs plus 120 MiB above the idle page; no task over "
          f"{LONGEST_TASK} ms at {THROTTLING}x slower):", "missed" if missed else "met")
    sys.exit(1 if missed else 0)


if __name__ == "__main__":
    main()
