#!/usr/bin/env python3
"""Whole runs of musters against the floor program and a direct converter.

  python3 bench/whole_run.py build/musters build/bench/musters_floor

For each roster size (1,000, 100,000 and 1,000,000 records by default) it
makes a roster with tools/make_roster.py, runs musters once and keeps its
three outputs, then runs the direct converter (bench/direct_converter.c,
plain C without failure handling: what a user could write instead) and
checks that it writes the same bytes: a yardstick only counts if it does
the same work. (The tests hold musters to an independent rendering of the
formats.) Then it times musters, the floor and the
direct converter in alternating rounds, each round in a shuffled order of its
own. The floor makes the same system calls as musters and formats nothing, so
the ratio musters/floor is what the conversion itself costs; with strace installed, the calls of pread64, write
and ftruncate of all three are counted per file and compared before the
timing. Standard output goes to a file for all three, and each run is
started by musters_measure, which reports its wall time, CPU time and peak
resident memory.

It prints, per size, the median ratios of wall time and of CPU time over the
rounds, to the floor and to the direct converter, the peak resident memory
of musters (median and largest over its runs) and of the floor, the
absolute medians and the middle half (quartiles) of the per-round ratios as
context; then one table of the ratios and whether the
targets are met. With tmux installed it also lists 100,000 records on a real
terminal as bench/terminal_run.py does (a tmux pane) and gives the time per
record of musters, of cat of the listing text and of cat of the bytes
musters sent there. The exit status is 1 when an output or a count
of system calls differs or a target is missed, else 0.

  --check-only compares the outputs of the direct converter with those of
  musters and times nothing (a test runs it that way).

  --also LABEL=PATH (repeatable) adds another build of musters to the same
  rounds: its outputs are checked against those of musters, and it is timed in
  turn with the others, so that two builds meet the same load. For each it
  prints its ratios to the floor and the median and middle half of its
  per-round CPU and wall time over those of musters (the first program
  named), which is how much a change between the two builds costs.

Rosters and outputs live in the work directory (default build/bench/whole_run);
rosters are kept between invocations and made again only when missing.
"""

import argparse
import json
import os
import random
import re
import shutil
import statistics
import subprocess
import sys

import terminal_run

RECORD_SIZE = 68
NAME_OFFSET = 16
BLOCK = 1 << 20
OUTPUTS = ("soldier.txt", "soldier.cdf", "listing")

TARGETS = (
    # (size, ratio, limit)
    (1_000_000, "wall", 1.10),
    (1_000_000, "cpu", 1.12),
    (1_000_000, "wall_direct", 1.00),
    (1_000, "wall", 1.15),
)
RATIO_NAMES = {"wall": "wall time musters/floor", "cpu": "CPU time musters/floor",
               "wall_direct": "wall time musters/direct C", "cpu_direct": "CPU time musters/direct C"}
MEMORY_GROWTH_LIMIT_KIB = 64


def listed_records(roster_path):
    """How many records a run lists: up to the first whose name begins with
    byte 0, a last, partial one included."""
    with open(roster_path, "rb") as f:
        roster = f.read()
    for records, position in enumerate(range(0, len(roster), RECORD_SIZE)):
        if roster[position + NAME_OFFSET:position + NAME_OFFSET + 1] in (b"", b"\0"):
            return records
    return (len(roster) + RECORD_SIZE - 1) // RECORD_SIZE


def first_difference(path_a, path_b):
    """None when the files are equal, else the offset of the first differing byte."""
    with open(path_a, "rb") as a, open(path_b, "rb") as b:
        offset = 0
        while True:
            x, y = a.read(BLOCK), b.read(BLOCK)
            if x != y:
                n = min(len(x), len(y))
                i = next((k for k in range(n) if x[k] != y[k]), n)
                return offset + i
            if not x:
                return None
            offset += len(x)


def measure(measurer, directory, stdout_path, argv):
    out = subprocess.run([measurer, directory, stdout_path] + argv, check=True,
                         capture_output=True, text=True).stdout.split()
    wall_ns, user_us, system_us, rss_kib, status = (int(v) for v in out)
    if status != 0:
        sys.exit(f"{argv[0]} ended with status {status} in {directory}")
    # Wall time, CPU time, peak memory, and the CPU time in user mode alone:
    # two builds that make the same system calls differ there only.
    return wall_ns / 1e9, (user_us + system_us) / 1e6, rss_kib, user_us / 1e6


TRACED_CALLS = ("pread64", "write", "ftruncate")
CALL_LINE = re.compile(r"^(\w+)\((\d+),")


def system_calls(directory, stdout_path, argv):
    """How often the program calls pread64, write and ftruncate, per file
    descriptor, from the first open of soldier.dat on (what the dynamic loader
    does before is not the program's)."""
    trace = os.path.join(directory, "strace.txt")
    with open(stdout_path, "wb") as out:
        subprocess.run(["strace", "-o", trace, "-e", "trace=openat," + ",".join(TRACED_CALLS)] + argv,
                       cwd=directory, stdout=out, stdin=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
    counts = {}
    started = False
    with open(trace) as f:
        for line in f:
            if not started:
                started = line.startswith("openat(") and "soldier.dat" in line
                continue
            found = CALL_LINE.match(line)
            if found and found.group(1) in TRACED_CALLS:
                key = f"{found.group(1)} on {found.group(2)}"
                counts[key] = counts.get(key, 0) + 1
    os.remove(trace)
    return counts


def make_roster(tools, size, seed, path):
    if os.path.exists(path) and os.path.getsize(path) == size * RECORD_SIZE:
        return
    subprocess.run([sys.executable, tools, "random", str(size), "--seed", str(seed), "-o",
                    path + ".part"], check=True)
    os.replace(path + ".part", path)


def run_size(args, size):
    directory = os.path.join(args.work, f"roster_{size}")
    expected = os.path.join(directory, "expected")
    os.makedirs(expected, exist_ok=True)
    roster = os.path.join(directory, "soldier.dat")
    make_roster(args.make_roster, size, args.seed, roster)
    listing = os.path.join(directory, "listing")

    def run_writer(argv):
        # Stale contents, so that a program that leaves a file alone fails.
        for name in ("soldier.txt", "soldier.cdf"):
            with open(os.path.join(directory, name), "wb") as f:
                f.write(b"stale")
        measure(args.measure, directory, listing, argv)

    # What musters writes is what the others must write.
    run_writer([args.musters])
    for name in OUTPUTS:
        os.replace(os.path.join(directory, name), os.path.join(expected, name))
    sizes = [os.path.getsize(os.path.join(expected, name)) for name in OUTPUTS]

    floor = [args.floor] + [str(n) for n in sizes] + [str(listed_records(roster))]
    programs = {"musters": [args.musters], "floor": floor, "direct": [args.direct]}
    programs.update((label, [path]) for label, path in args.also)
    writers = [p for p in programs if p != "floor"]
    # The floor writes filler bytes; the others must write what musters wrote.
    for program in writers[1:]:
        run_writer(programs[program])
        for name in OUTPUTS:
            at = first_difference(os.path.join(directory, name), os.path.join(expected, name))
            if at is not None:
                print(f"{size} records: {name} differs between musters and {program} "
                      f"from byte {at} on")
                return None
    for name in OUTPUTS:
        os.remove(os.path.join(expected, name))
    if args.check_only:
        print(f"{size:>9} records  the direct converter writes what musters writes",
              flush=True)
        return {"size": size}

    if args.strace:
        # The floor is only a floor if it asks the system for the same work.
        # The files must see exactly the same calls. Standard output may take
        # a few more writes in musters: its console hands a block over when
        # the next piece would not fit, the floor in full blocks. Standard
        # error takes musters' notes on the roster, a line each, which no
        # other program writes.
        calls = {p: system_calls(directory, listing, argv) for p, argv in programs.items()}
        stdout = {p: c.pop("write on 1", 0) for p, c in calls.items()}
        for c in calls.values():
            c.pop("write on 2", None)
        for p in writers:
            if calls[p] != calls["floor"] or not (
                    stdout["floor"] <= stdout[p] <= stdout["floor"] * 1.01 + 1):
                print(f"{size} records: system calls differ: {p} {calls[p]}, "
                      f"{stdout[p]} writes of standard output; floor {calls['floor']}, "
                      f"{stdout['floor']} writes of standard output")
                return None
        print(f"{size:>9} records  the same system calls on the files in all {len(programs)}: "
              + ", ".join(f"{n} {name}" for name, n in sorted(calls["musters"].items()))
              + f"; standard output written {stdout['musters']} times by musters, "
              f"{stdout['direct']} by the direct converter, {stdout['floor']} by the floor",
              flush=True)
    # One run of each first, so that all start from the same warm caches.
    first = {p: measure(args.measure, directory, listing, argv) for p, argv in programs.items()}
    rounds = args.rounds
    if first["floor"][0] < 0.05:
        # Short runs are noisy; take as many rounds as fit in about three seconds.
        rounds = max(rounds, min(200, int(1.0 / max(first["floor"][0], 1e-4))))
    # A run leaves hundreds of megabytes for the system to write back, which
    # slows the run after it: a fixed order would always charge the same
    # program for the same neighbour. So each round takes its own order.
    shuffle = random.Random(args.seed * 1_000_003 + size)
    runs = {p: [] for p in programs}
    for _ in range(rounds):
        order = list(programs)
        shuffle.shuffle(order)
        for p in order:
            runs[p].append(measure(args.measure, directory, listing, programs[p]))
    if args.save_rounds:
        with open(f"{args.save_rounds}.{size}.json", "w") as f:
            json.dump({p: [list(r) for r in r_list] for p, r_list in runs.items()}, f)

    def ratios(other, what, program="musters"):
        return [m[what] / max(o[what], 1e-6) for m, o in zip(runs[program], runs[other])]

    def ratio(other, what, program="musters"):
        return statistics.median(ratios(other, what, program))

    def spread(other, what, program="musters"):
        # The middle half of the rounds: how far one round may be from the
        # median on this machine.
        quartiles = statistics.quantiles(ratios(other, what, program), n=4)
        return f"{quartiles[0]:.3f}-{quartiles[2]:.3f}"

    result = {
        "size": size, "rounds": rounds,
        "wall": ratio("floor", 0), "cpu": ratio("floor", 1),
        "wall_direct": ratio("direct", 0), "cpu_direct": ratio("direct", 1),
        # The peak of one run varies by a few pages from run to run (how many
        # pages of the shared C library get mapped in), whatever the roster;
        # the median over the runs is what is compared.
        "rss": statistics.median(r[2] for r in runs["musters"]),
        "rss_max": max(r[2] for r in runs["musters"]),
        "floor_rss": statistics.median(r[2] for r in runs["floor"]),
    }
    for p in programs:
        result[p + "_wall"] = statistics.median(r[0] for r in runs[p])
        result[p + "_cpu"] = statistics.median(r[1] for r in runs[p])
    print(f"{size:>9} records  rounds {rounds:>3}  wall/floor {result['wall']:5.3f}  "
          f"cpu/floor {result['cpu']:5.3f}  wall/direct {result['wall_direct']:5.3f}  "
          f"cpu/direct {result['cpu_direct']:5.3f}  peak RSS median {result['rss']:.0f} KiB, "
          f"max {result['rss_max']} KiB (floor {result['floor_rss']:.0f} KiB)  "
          + "  ".join(f"[{p} {result[p + '_wall'] * 1e3:.2f} ms wall, "
                      f"{result[p + '_cpu'] * 1e3:.2f} ms cpu]" for p in ("musters", "floor", "direct"))
          + f"  middle half of the rounds: wall/floor {spread('floor', 0)}, "
          f"cpu/floor {spread('floor', 1)}, wall/direct {spread('direct', 0)}",
          flush=True)
    for label, _ in args.also:
        print(f"{'':>9} {label}: wall/floor {ratio('floor', 0, label):5.3f} "
              f"({spread('floor', 0, label)})  cpu/floor {ratio('floor', 1, label):5.3f} "
              f"({spread('floor', 1, label)})  cpu/musters {ratio('musters', 1, label):5.3f} "
              f"({spread('musters', 1, label)})  wall/musters {ratio('musters', 0, label):5.3f} "
              f"({spread('musters', 0, label)})  [{result[label + '_wall'] * 1e3:.2f} ms wall, "
              f"{result[label + '_cpu'] * 1e3:.2f} ms cpu]", flush=True)
    return result


def run_terminal(args, records):
    """The listing on a tmux pane, as bench/terminal_run.py measures it:
    microseconds per record of musters, of cat of the listing text and of cat
    of the very bytes musters sent there."""
    text_size, shown_size, times = terminal_run.measure(
        args.musters, records, args.terminal_rounds, os.path.join(args.work, "terminal"))
    per_record = {name: statistics.median(t) * 1e6 / records for name, t in times.items()}
    print(f"{records:>9} records  on a {terminal_run.COLUMNS}x{terminal_run.ROWS} tmux pane, "
          f"{args.terminal_rounds} rounds: musters {per_record['musters']:.2f} us per record, cat of "
          f"the listing text ({text_size} bytes) {per_record['cat_text']:.2f}, cat of the bytes "
          f"musters sent ({shown_size}) {per_record['cat_shown']:.2f}", flush=True)
    return per_record


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("musters")
    parser.add_argument("floor")
    parser.add_argument("--measure", help="the measuring launcher (default: musters_measure "
                        "beside the floor program)")
    parser.add_argument("--make-roster", default=os.path.join(here, "..", "tools", "make_roster.py"))
    parser.add_argument("--sizes", default="1000,100000,1000000")
    parser.add_argument("--direct", help="the direct converter (default: direct_converter beside "
                        "the floor program)")
    # On a shared machine the median of seven rounds moves by about 0.05 from
    # one call to the next; eleven hold it closer.
    parser.add_argument("--rounds", type=int, default=11,
                        help="alternating rounds per size, at least 5")
    parser.add_argument("--also", action="append", default=[], metavar="LABEL=PATH",
                        help="another build of musters, timed in the same rounds (repeatable)")
    parser.add_argument("--save-rounds", metavar="PATH",
                        help="also write every round's wall time, CPU time, peak memory and user "
                        "CPU time of each program to PATH.SIZE.json, for comparisons of one's own")
    parser.add_argument("--check-only", action="store_true",
                        help="check the outputs of musters and the direct converter, time nothing")
    parser.add_argument("--terminal-records", type=int, default=100_000,
                        help="records listed on a tmux pane (0: skip)")
    parser.add_argument("--terminal-rounds", type=int, default=5)
    parser.add_argument("--seed", type=int, default=6)
    parser.add_argument("--work", default=os.path.join(here, "..", "build", "bench", "whole_run"))
    parser.add_argument("--no-strace", dest="strace", action="store_false",
                        help="skip comparing the system calls of musters and the floor "
                        "(done with strace when it is installed)")
    args = parser.parse_args()
    if args.rounds < 5:
        parser.error("--rounds must be at least 5")
    try:
        args.also = [(label, os.path.abspath(path))
                     for label, path in (a.split("=", 1) for a in args.also)]
    except ValueError:
        parser.error("--also takes LABEL=PATH")
    if len({label for label, _ in args.also} | {"musters", "floor", "direct"}) != len(args.also) + 3:
        parser.error("each --also needs a label of its own")
    args.musters = os.path.abspath(args.musters)
    args.floor = os.path.abspath(args.floor)
    args.direct = os.path.abspath(args.direct or os.path.join(os.path.dirname(args.floor),
                                                              "direct_converter"))
    args.measure = os.path.abspath(args.measure or os.path.join(os.path.dirname(args.floor),
                                                                "musters_measure"))
    args.work = os.path.abspath(args.work)
    args.strace = args.strace and shutil.which("strace") is not None

    results = {}
    failed = False
    for size in (int(s) for s in args.sizes.split(",")):
        result = run_size(args, size)
        if result is None:
            failed = True
        else:
            results[size] = result

    if args.check_only:
        return 1 if failed else 0
    terminal = None
    if args.terminal_records > 0 and shutil.which("tmux") is not None:
        terminal = run_terminal(args, args.terminal_records)

    print()
    print("| records | " + " | ".join(RATIO_NAMES.values()) + " | peak RSS of musters |")
    print("|---|" + "---|" * (len(RATIO_NAMES) + 1))
    for size, result in sorted(results.items()):
        print(f"| {size:,} | " + " | ".join(f"{result[k]:.2f}" for k in RATIO_NAMES)
              + f" | {result['rss']:.0f} KiB |")
    if terminal is not None:
        print(f"\nListing on a terminal ({terminal_run.COLUMNS}x{terminal_run.ROWS} tmux pane), "
              f"{args.terminal_records:,} records, per record: musters {terminal['musters']:.2f} us, "
              f"cat of the listing text {terminal['cat_text']:.2f} us (ratio "
              f"{terminal['musters'] / terminal['cat_text']:.2f}), cat of the bytes musters sent "
              f"{terminal['cat_shown']:.2f} us")
    print()
    for size, what, limit in TARGETS:
        if size in results:
            value = results[size][what]
            met = value <= limit
            failed |= not met
            print(f"target: {RATIO_NAMES[what]} at {size} records {value:.3f} <= {limit}: "
                  f"{'met' if met else 'MISSED'}")
    if 1_000 in results and 1_000_000 in results:
        growth = results[1_000_000]["rss"] - results[1_000]["rss"]
        met = growth <= MEMORY_GROWTH_LIMIT_KIB
        failed |= not met
        print(f"target: peak RSS growth (medians) from 1000 to 1000000 records {growth:.0f} KiB <= "
              f"{MEMORY_GROWTH_LIMIT_KIB} KiB: {'met' if met else 'MISSED'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
