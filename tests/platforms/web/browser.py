"""Headless Chromium driven by Selenium, and the native program to compare
with: what the page's tests, its benchmark and its screenshot share.

Needs Debian's chromium, chromium-driver and python3-selenium (run with
/usr/bin/python3: other Pythons may not have the module).
"""

import hashlib
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

REPO = pathlib.Path(__file__).resolve().parents[3]
MAKE_ROSTER = REPO / "tools" / "make_roster.py"


def require_tools():
    """Stops at once, naming what is missing."""
    missing = [tool for tool in ("chromium", "chromedriver") if shutil.which(tool) is None]
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append("the selenium module (python3-selenium, for /usr/bin/python3)")
    if missing:
        sys.exit("the page's tests need " + ", ".join(missing))


def start_browser(width=1200, height=1400):
    from selenium import webdriver

    options = webdriver.ChromeOptions()
    options.add_argument("--headless=new")
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses to start its sandbox as root
    for argument in ("--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--no-first-run", "--disable-dev-shm-usage",
                     f"--window-size={width},{height}"):
        options.add_argument(argument)
    profile = tempfile.mkdtemp(prefix="musters-chromium-")
    options.add_argument(f"--user-data-dir={profile}")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    driver = webdriver.Chrome(options=options)
    driver.musters_profile = profile
    return driver


def stop_browser(driver):
    driver.quit()
    shutil.rmtree(driver.musters_profile, ignore_errors=True)


def page_url(page):
    return pathlib.Path(page).resolve().as_uri()


def choose_roster(driver, path):
    """Chooses the file through the page's file input, as a user does."""
    from selenium.webdriver.common.by import By

    driver.find_element(By.CSS_SELECTOR, "input[type=file]").send_keys(str(pathlib.Path(path).resolve()))


def choose_earlier_roster(driver, path, timeout=120):
    """Chooses an earlier roster to compare with, through the page's second
    file input; waits until the comparison and its file are shown."""
    from selenium.webdriver.common.by import By

    driver.find_element(By.ID, "earlier-input").send_keys(str(pathlib.Path(path).resolve()))
    deadline = time.monotonic() + timeout
    while driver.execute_script("return document.body.dataset.comparison + ' ' + "
                                "document.body.dataset.comparisonFile") != "shown ready":
        if time.monotonic() > deadline:
            raise AssertionError(f"the comparison did not end within {timeout} s")
        time.sleep(0.05)


def wait_for_run(driver, timeout=60):
    """Waits until the run ends; gives the page's state: done, failed or error."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        state = driver.execute_script("return document.body.dataset.state")
        if state not in ("ready", "running"):
            return state
        time.sleep(0.05)
    raise AssertionError(f"the run did not end within {timeout} s")


def set_download_directory(driver, directory):
    driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": str(directory)})


def wait_for_download(path, timeout=120):
    """Waits until the browser has finished saving the file."""
    path = pathlib.Path(path)
    partial = path.with_name(path.name + ".crdownload")
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if path.exists() and not partial.exists():
            return path.read_bytes()
        time.sleep(0.05)
    raise AssertionError(f"{path.name} was not saved within {timeout} s")


def make_roster(arguments, output):
    subprocess.run([sys.executable, str(MAKE_ROSTER), *arguments, "-o", str(output)], check=True)


def run_native(binary, roster_bytes):
    """The native program on the roster: (standard output, soldier.txt, soldier.cdf, status)."""
    with tempfile.TemporaryDirectory(prefix="musters-native-") as directory:
        directory = pathlib.Path(directory)
        (directory / "soldier.dat").write_bytes(roster_bytes)
        result = subprocess.run([str(pathlib.Path(binary).resolve())], cwd=directory,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, check=False)
        return (result.stdout, (directory / "soldier.txt").read_bytes(),
                (directory / "soldier.cdf").read_bytes(), result.returncode)


def digest(path):
    """The SHA-256 of a file, read a block at a time: outputs of large rosters
    are hundreds of megabytes."""
    sha = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            sha.update(block)
    return sha.hexdigest()


def first_difference(expected, actual, context=3):
    """A short account of where two byte strings part, by line."""
    if expected == actual:
        return ""
    expected_lines = expected.split(b"\r\n")
    actual_lines = actual.split(b"\r\n")
    for number, (a, b) in enumerate(zip(expected_lines, actual_lines)):
        if a != b:
            break
    else:
        number = min(len(expected_lines), len(actual_lines))
    low = max(0, number - context)
    return (f"{len(expected)} bytes expected, {len(actual)} given; first difference at line {number + 1}\n"
            f"expected: {expected_lines[low:number + context]!r}\n"
            f"given:    {actual_lines[low:number + context]!r}")
