#!/usr/bin/python3
"""Where the long tasks of musters.html go, with the main thread slowed four
times: the browser's own trace (Tracing.start and Tracing.end of the DevTools
protocol, over the page's websocket: chromedriver does not pass the trace's
events on) through the steps bench/web_run.py times after a run: four wheel
steps on the table, a sort by kills, a sort by name and Ctrl+End in the table.

    /usr/bin/python3 bench/web_trace.py build-web/musters.html [RECORDS] [STEP,...]

RECORDS: 1,000,000 by default; STEP of wheel, kills, name and end, all by
default, in that order. The roster is converted at full speed, then the main
thread slowed. For each step, its longest tasks of the page's main thread
(over 30 ms), each with the time of the phases within it, in ms: the page's
script, style, layout, pre-paint, paint and layerizing. Every trace is left
in the working directory as trace-STEP.json, which chrome://tracing and
Perfetto read.
"""

import base64
import collections
import json
import os
import pathlib
import socket
import struct
import sys
import tempfile
import threading
import time
import urllib.request

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "platforms" / "web"))
import browser  # noqa: E402

THROTTLING = 4
CATEGORIES = "devtools.timeline,disabled-by-default-devtools.timeline,blink"
# Outermost first: a phase's time counts once, though its events nest.
PHASES = {"FunctionCall": "script", "UpdateLayoutTree": "style", "Layout": "layout",
          "PrePaint": "pre-paint", "Paint": "paint", "Layerize": "layerize"}


class Socket:
    """A websocket client, enough for the DevTools protocol: text frames."""

    def __init__(self, url):
        address, path = url.removeprefix("ws://").split("/", 1)
        host, port = address.split(":")
        self.socket = socket.create_connection((host, int(port)))
        key = base64.b64encode(os.urandom(16)).decode()
        self.socket.sendall((f"GET /{path} HTTP/1.1\r\nHost: {address}\r\nUpgrade: websocket\r\n"
                             f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                             "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        received = b""
        while b"\r\n\r\n" not in received:
            received += self.socket.recv(4096)
        head, self.buffer = received.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise SystemExit(f"the browser refused the websocket: {head[:200]!r}")
        self.lock = threading.Lock()

    def send(self, text):
        data = text.encode()
        mask = os.urandom(4)
        size = len(data)
        if size < 126:
            head = bytes([0x81, 0x80 | size])
        elif size < 1 << 16:
            head = bytes([0x81, 0x80 | 126]) + struct.pack(">H", size)
        else:
            head = bytes([0x81, 0x80 | 127]) + struct.pack(">Q", size)
        masked = bytes(byte ^ mask[i % 4] for i, byte in enumerate(data))
        with self.lock:
            self.socket.sendall(head + mask + masked)

    def take(self, size):
        while len(self.buffer) < size:
            chunk = self.socket.recv(1 << 20)
            if not chunk:
                raise EOFError
            self.buffer += chunk
        taken, self.buffer = self.buffer[:size], self.buffer[size:]
        return taken

    def receive(self):
        message = b""
        while True:
            first, second = self.take(2)
            size = second & 0x7F
            if size == 126:
                size = struct.unpack(">H", self.take(2))[0]
            elif size == 127:
                size = struct.unpack(">Q", self.take(8))[0]
            payload = self.take(size)
            kind = first & 0x0F
            if kind in (0, 1, 2):
                message += payload
                if first & 0x80:
                    return message.decode()


class DevTools:
    """Commands to a page and the events it sends, over its websocket."""

    def __init__(self, driver):
        address = driver.capabilities["goog:chromeOptions"]["debuggerAddress"]
        with urllib.request.urlopen(f"http://{address}/json") as answer:
            targets = json.load(answer)
        self.socket = Socket(next(t for t in targets if t["type"] == "page")["webSocketDebuggerUrl"])
        self.last = 0
        self.results = {}
        self.events = []
        self.changed = threading.Condition()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        try:
            while True:
                message = json.loads(self.socket.receive())
                with self.changed:
                    if "id" in message:
                        self.results[message["id"]] = message
                    else:
                        self.events.append(message)
                    self.changed.notify_all()
        except (EOFError, OSError):
            pass  # the browser closed

    def call(self, method, **params):
        self.last += 1
        number = self.last
        self.socket.send(json.dumps({"id": number, "method": method, "params": params}))
        with self.changed:
            while number not in self.results:
                self.changed.wait()
            return self.results.pop(number)

    def trace(self, action):
        """The trace's events over the action and a second after it."""
        with self.changed:
            self.events.clear()
        self.call("Tracing.start", categories=CATEGORIES, transferMode="ReportEvents")
        action()
        time.sleep(1.5)
        self.call("Tracing.end")
        deadline = time.monotonic() + 120
        with self.changed:
            while not any(e["method"] == "Tracing.tracingComplete" for e in self.events):
                if time.monotonic() > deadline:
                    raise SystemExit("the trace did not end")
                self.changed.wait(1)
            return [event for e in self.events if e["method"] == "Tracing.dataCollected"
                    for event in e["params"]["value"]]


def longest_tasks(events, count=4):
    """The longest tasks of the page's main thread, with their phases' times, in ms."""
    threads = {(e["pid"], e["tid"]): e["args"]["name"] for e in events
               if e.get("ph") == "M" and e.get("name") == "thread_name"}
    main = [e for e in events if e.get("ph") == "X" and threads.get((e["pid"], e["tid"])) == "CrRendererMain"]
    tasks = sorted((e for e in main if e["name"] == "RunTask" and e.get("dur", 0) > 30000), key=lambda e: -e["dur"])
    found = []
    for task in tasks[:count]:
        start, end = task["ts"], task["ts"] + task["dur"]
        inside = sorted((e for e in main if e["name"] in PHASES and start <= e["ts"] and e["ts"] + e.get("dur", 0) <= end),
                        key=lambda e: e["ts"])
        phases = collections.Counter()
        covered = start
        for event in inside:
            if event["ts"] >= covered:  # not within one counted already
                phases[PHASES[event["name"]]] += event.get("dur", 0)
                covered = event["ts"] + event.get("dur", 0)
        found.append((task["dur"] / 1000, {name: phases[name] / 1000 for name in PHASES.values()}))
    return found


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    page = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    steps = sys.argv[3].split(",") if len(sys.argv) > 3 else ["wheel", "kills", "name", "end"]
    browser.require_tools()
    from selenium.webdriver.common.by import By

    with tempfile.TemporaryDirectory(prefix="musters-web-trace-") as scratch:
        roster = pathlib.Path(scratch) / "soldier.dat"
        browser.make_roster(["random", str(count), "--seed", "11"], roster)
        driver = browser.start_browser(1280, 900)
        try:
            tools = DevTools(driver)
            driver.get(browser.page_url(page))
            time.sleep(1)
            browser.choose_roster(driver, roster)
            if browser.wait_for_run(driver, timeout=600) != "done":
                raise SystemExit("the page's run failed")
            time.sleep(4)  # the table's workers done
            box = driver.find_element(By.ID, "table-scroll")
            x, y = driver.execute_script("const r = arguments[0].getBoundingClientRect();"
                                         "return [r.left + r.width / 2, r.top + Math.min(r.height / 2, 200)]", box)
            tools.call("Emulation.setCPUThrottlingRate", rate=THROTTLING)

            def wheel():
                for _ in range(4):
                    tools.call("Input.dispatchMouseEvent", type="mouseWheel", x=x, y=y, deltaX=0, deltaY=300)
                    time.sleep(0.3)

            def sort(index):
                def action():
                    driver.find_elements(By.CSS_SELECTOR, "#table-head th button")[index].click()
                    time.sleep(0.3)
                    while driver.execute_script(
                            "return document.getElementById('soldier-table').hasAttribute('aria-busy')"):
                        time.sleep(0.05)
                return action

            def end():
                for kind in ("mousePressed", "mouseReleased"):
                    tools.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)
                time.sleep(0.3)
                for kind in ("rawKeyDown", "keyUp"):
                    tools.call("Input.dispatchKeyEvent", type=kind, key="End", code="End",
                               windowsVirtualKeyCode=35, modifiers=2 if kind == "rawKeyDown" else 0)

            actions = {"wheel": wheel, "kills": sort(3), "name": sort(0), "end": end}
            print(f"{count:,} records, main thread {THROTTLING}x slower; longest tasks, ms, "
                  "and the phases within each")
            for step in steps:
                events = tools.trace(actions[step])
                pathlib.Path(f"trace-{step}.json").write_text(json.dumps(events))
                print(f"{step}: " + "; ".join(f"{total:.0f} (" + ", ".join(f"{name} {ms:.0f}" for name, ms in phases.items())
                                               + ")" for total, phases in longest_tasks(events)), flush=True)
            tools.call("Emulation.setCPUThrottlingRate", rate=1)
        finally:
            browser.stop_browser(driver)


if __name__ == "__main__":
    main()
