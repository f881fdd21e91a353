#!/usr/bin/env python3
"""The listing on a real terminal against cat of the same bytes.

  python3 bench/terminal_run.py build/musters

It makes a roster of 100,000 records (tools/make_roster.py, names limited to
printable ASCII so that the listing is the same text on every route). The
listing text is what a redirected run writes: three lines per record, CR LF
line ends. musters is then run once on a pseudo-terminal of 100x40 and every
byte it sent there is kept: with the screen set-up at the start and the
give-back at the end removed, and each of its line ends (carriage return and
index) read as CR LF, it must be exactly that listing text.

The timing runs in a detached tmux pane of 100x40 on a server of its own: a
driver in the pane starts musters, cat of the listing text, and cat of the
very bytes musters sent, in alternating order, each with the pane as its
standard output, and notes the wall time of each. It prints the median over
the rounds of musters/cat of the listing text (the target: at most 1.5) and,
as context, of musters/cat of its own bytes, and the absolute medians. The
exit status is 1 when the target is missed or a check fails.
"""

import argparse
import fcntl
import os
import pty
import re
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

RECORDS = 100_000
COLUMNS, ROWS = 100, 40
TARGET = 1.5
NAME_OFFSET = 16
NAME_LENGTH = 26
RECORD_SIZE = 68
# What the display writes before the first line and after the last.
SET_UP = re.compile(rb"^\x1b\[1;\d+r\x1b\[H\x1b\[2J")
GIVE_BACK = b"\x1b7\x1b[r\x1b8"
DISPLAY_LINE_END = b"\r\x1bD"
HERE = os.path.dirname(os.path.abspath(__file__))


def printable_roster(count, seed):
    """A random roster whose name bytes are all printable ASCII."""
    roster = bytearray(subprocess.run(
        [sys.executable, os.path.join(HERE, "..", "tools", "make_roster.py"),
         "random", str(count), "--seed", str(seed)],
        check=True, stdout=subprocess.PIPE).stdout)
    for start in range(0, len(roster), RECORD_SIZE):
        for i in range(start + NAME_OFFSET, start + NAME_OFFSET + NAME_LENGTH):
            byte = roster[i]
            if byte == 0:
                break
            if byte < 32 or byte > 126:
                roster[i] = ord("?")
    return bytes(roster)


def run_on_pty(musters, directory):
    """Runs musters on a terminal of COLUMNS x ROWS; gives its status and bytes."""
    leader, follower = pty.openpty()
    fcntl.ioctl(follower, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    # The bytes as musters wrote them, without the terminal's LF -> CR LF.
    attributes = termios.tcgetattr(follower)
    attributes[1] &= ~termios.OPOST
    termios.tcsetattr(follower, termios.TCSANOW, attributes)
    env = dict(os.environ, TERM="xterm", LC_ALL="C.UTF-8")
    # Standard error takes the notes on the roster, which are not the listing.
    child = subprocess.Popen([musters], cwd=directory, stdin=follower, stdout=follower,
                             stderr=subprocess.DEVNULL, env=env, close_fds=True)
    os.close(follower)
    shown = bytearray()
    while True:
        ready, _, _ = select.select([leader], [], [], 60)
        if not ready:
            child.kill()
            raise SystemExit("musters wrote nothing on the terminal for 60 s")
        try:
            chunk = os.read(leader, 1 << 16)
        except OSError:  # EIO: every writer has gone
            break
        if not chunk:
            break
        shown += chunk
    os.close(leader)
    return child.wait(), bytes(shown)


def redirected_listing(musters, directory):
    with open(os.path.join(directory, "listing.redirected"), "wb") as out:
        status = subprocess.run([musters], cwd=directory, stdout=out, stdin=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL).returncode
    with open(os.path.join(directory, "listing.redirected"), "rb") as f:
        return status, f.read()


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


DRIVER = r"""
import os, subprocess, sys, time
musters, text, shown, rounds, results = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
times = []
for n in range(rounds):
    runs = [("musters", [musters]), ("cat_text", ["cat", text]), ("cat_shown", ["cat", shown])]
    # Each program in each place of the order as often as the others.
    runs = runs[n % 3:] + runs[:n % 3]
    for name, argv in runs:
        start = time.perf_counter()
        status = subprocess.run(argv).returncode
        times.append("%s %d %.6f" % (name, status, time.perf_counter() - start))
        # Lets tmux take in what the last run left in the terminal's queue.
        time.sleep(0.3)
with open(results + ".part", "w") as f:
    f.write("\n".join(times) + "\n")
os.rename(results + ".part", results)
"""


def time_in_tmux(tmux, musters, directory, text, shown, rounds):
    socket = os.path.join(directory, "tmux.socket")
    driver = os.path.join(directory, "driver.py")
    results = os.path.join(directory, "times")
    with open(driver, "w") as f:
        f.write(DRIVER)
    if os.path.exists(results):
        os.remove(results)
    conf = os.path.join(directory, "tmux.conf")
    with open(conf, "w") as f:
        f.write("set -g status off\nset -g history-limit 2000\n")
    env = dict(os.environ, TERM="xterm", LC_ALL="C.UTF-8")
    env.pop("TMUX", None)
    command = ("cd '%s' && TERM=xterm LC_ALL=C.UTF-8 /usr/bin/python3 driver.py '%s' '%s' '%s' %d '%s';"
               " sleep 100000") % (directory, musters, text, shown, rounds, results)
    subprocess.run([tmux, "-S", socket, "-f", conf, "new-session", "-d", "-x", str(COLUMNS),
                    "-y", str(ROWS), command], check=True, env=env)
    try:
        deadline = time.monotonic() + 60 * rounds + 120
        while not os.path.exists(results):
            if time.monotonic() > deadline:
                raise SystemExit("the timing runs in tmux did not end in time")
            time.sleep(0.5)
    finally:
        subprocess.run([tmux, "-S", socket, "kill-server"], env=env)
    times = {"musters": [], "cat_text": [], "cat_shown": []}
    with open(results) as f:
        for line in f:
            name, status, seconds = line.split()
            if status != "0":
                raise SystemExit("%s ended with status %s in the pane" % (name, status))
            times[name].append(float(seconds))
    return times


def measure(musters, records, rounds, work):
    """Checks and times the listing of `records` records on a tmux pane in
    `work`; returns the listing's size in bytes, the bytes musters sent, and
    the wall times of each program by name."""
    tmux = shutil.which("tmux")
    if tmux is None:
        raise SystemExit("tmux is needed for this benchmark and is not installed")
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, "soldier.dat"), "wb") as f:
        f.write(printable_roster(records, seed=15))

    status, text = redirected_listing(musters, work)
    if status != 0:
        raise SystemExit("a redirected run ended with status %d" % status)
    status, shown = run_on_pty(musters, work)
    if status != 0:
        raise SystemExit("the run on a terminal ended with status %d" % status)
    listing = SET_UP.sub(b"", shown, count=1)
    if listing.endswith(GIVE_BACK):
        listing = listing[:-len(GIVE_BACK)]
    listing = listing.replace(DISPLAY_LINE_END, b"\r\n")
    if listing != text:
        at = first_difference(listing, text)
        raise SystemExit("the terminal got another listing than the text, from byte %d: %r against %r"
                         % (at, listing[max(0, at - 40):at + 40], text[max(0, at - 40):at + 40]))
    text_path = os.path.join(work, "listing.redirected")
    shown_path = os.path.join(work, "listing.shown")
    with open(shown_path, "wb") as f:
        f.write(shown)
    return len(text), len(shown), time_in_tmux(tmux, musters, work, text_path, shown_path, rounds)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[1].strip())
    parser.add_argument("musters")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--records", type=int, default=RECORDS)
    parser.add_argument("--work", default=None, help="work directory (default: a fresh temporary one)")
    args = parser.parse_args()
    musters = os.path.abspath(args.musters)
    work = os.path.abspath(args.work or tempfile.mkdtemp(prefix="musters-terminal-"))
    text_size, shown_size, times = measure(musters, args.records, args.rounds, work)
    ratio = statistics.median(m / c for m, c in zip(times["musters"], times["cat_text"]))
    own = statistics.median(m / c for m, c in zip(times["musters"], times["cat_shown"]))
    print("%d records, %dx%d tmux pane, %d rounds; listing text %d bytes, musters sent %d bytes"
          % (args.records, COLUMNS, ROWS, args.rounds, text_size, shown_size))
    print("median wall time: musters %.3f s, cat of the listing text %.3f s, cat of its bytes %.3f s"
          % tuple(statistics.median(times[k]) for k in ("musters", "cat_text", "cat_shown")))
    print("median ratio musters/cat of the listing text: %.2f (target at most %.1f): %s"
          % (ratio, TARGET, "met" if ratio <= TARGET else "MISSED"))
    print("median ratio musters/cat of the bytes musters sent: %.2f" % own)
    if not args.work:
        shutil.rmtree(work)
    return 0 if ratio <= TARGET else 1


if __name__ == "__main__":
    sys.exit(main())
