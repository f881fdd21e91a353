#!/usr/bin/env python3
"""soldier.cdf as CSV readers that nobody here wrote read it.

    read_export.py READER MUSTERS MAKE_ROSTER [--show]

READER is one of:
  csv       Python's csv module
  pandas    pandas.read_csv (for /usr/bin/python3: Debian's python3-pandas)
  gnumeric  Gnumeric's ssconvert (Debian package gnumeric)

Makes a roster with MAKE_ROSTER whose names hold double quotes, commas, CR
and LF bytes and bytes of code page 437 above 127, converts it with MUSTERS
in a scratch directory, checks soldier.cdf byte for byte against a rendering
of its own, then reads it with READER: the header's thirteen names, one row
per living soldier in roster order, thirteen columns in every row, and every
value the decoded one (the name with its filling blanks, numbers as
numbers). --show prints the rows as the reader gives them.

Exit status 0 when everything holds; 1 on the first reader that is missing,
or after listing every mismatch.
"""

import csv
import gzip
import json
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

COLUMNS = ["Name", "Rank", "Missions", "Kills", "Armour", "TimeUnits", "Stamina", "Health",
           "Bravery", "Reactions", "Firing Accuracy", "Throwing Accuracy", "Strength"]
STAT_COLUMNS = COLUMNS[5:]
ARMOUR_TEXTS = {0: "None", 1: "Personal Armour"}


def soldier(name, rank=1, missions=3, kills=2, armour=1, k=0, bravery=(3, 2)):
    """One record's description; `k` makes every stat of this soldier differ
    from its other stats and from the next soldier's, so a shifted column shows."""
    return {"name": name, "rank": rank, "missions": missions, "kills": kills, "armour": armour,
            "base": [10 + k, 20 + k, 30 + k, 40 + k, 50 + k, 60 + k, 70 + k],
            "increase": [k % 7 + i for i in range(7)], "bravery": list(bravery)}


SOLDIERS = [
    soldier(b'Farid "Fox" Haddad', rank=2, missions=14, kills=9, k=1),
    soldier(b'Jo"e', k=2),
    soldier(b'"', k=3),
    soldier(b'"Quoted Whole"', k=4),
    soldier(b'Say "Hi", Bob', k=5),
    soldier(b'"' * 26, k=6),
    soldier(b'Gone "Ghost", dead', rank=-1, k=7),
    soldier(b"Smith, J", armour=0, k=8),
    soldier(b"Line\r\nBreak", k=9),
    soldier(b"Lone\rCR", k=10),
    soldier(b"Lone\nLF", k=11),
    soldier(b'Q"\r\n"Q', k=12),
    soldier(b"Caf\x82 \x9b\xe1 \xc9\xcd\xbb \x80\xa5", armour=2, k=13),
    soldier(b"ABCDEFGHIJKLMNOPQRSTUVWXYZ", rank=3, missions=32767, kills=-32768, k=14,
            bravery=(255, 255)),
    soldier(b"Plain", rank=0, missions=0, kills=0, armour=0, k=15, bravery=(0, 0)),
]


def stats_of(entry):
    """The eight stat values in column order."""
    base, increase = entry["base"], entry["increase"]
    total = [b + i for b, i in zip(base, increase)]
    bravery = (11 - entry["bravery"][0] - entry["bravery"][1]) * 10
    # The record holds time units, health, stamina, reactions, strength,
    # firing accuracy, throwing accuracy.
    return [total[0], total[2], total[1], bravery, total[3], total[5], total[6], total[4]]


def expected_rows():
    """What a reader must give for each living soldier: the name decoded
    from code page 437 and filled to 26 characters, then the values."""
    rows = []
    for entry in SOLDIERS:
        if entry["rank"] == -1:
            continue
        rows.append([entry["name"].decode("cp437").ljust(26), entry["rank"], entry["missions"],
                     entry["kills"], ARMOUR_TEXTS.get(entry["armour"], "Unknown")] + stats_of(entry))
    return rows


def number_text(value):
    return (" " if value >= 0 else "-") + str(abs(value))


def rendered_export():
    """soldier.cdf as it must be: texts quoted with each double quote inside
    written twice, numbers bare, CR LF line ends, one byte per character."""
    def quoted(text):
        return b'"' + text.replace(b'"', b'""') + b'"'

    lines = [", ".join(COLUMNS).encode()]
    for entry in SOLDIERS:
        if entry["rank"] == -1:
            continue
        items = [quoted(entry["name"].ljust(26)),
                 *(str(entry[k]).encode() for k in ("rank", "missions", "kills")),
                 quoted(ARMOUR_TEXTS.get(entry["armour"], "Unknown").encode())]
        items += [quoted(number_text(v).encode()) for v in stats_of(entry)]
        lines.append(b",".join(items))
    return b"".join(line + b"\r\n" for line in lines)


class Missing(Exception):
    """The reader under test is not installed."""


# Each reader is found first, so that a missing one stops the test at once;
# what it returns reads a file into (header, rows): the thirteen column names
# as it gives them, and every data row as a list of what it gives per cell.

def csv_reader():
    def read(path):
        with open(path, encoding="cp437", newline="") as f:
            rows = list(csv.reader(f, skipinitialspace=True))
        return rows[0], rows[1:]
    return read


def pandas_reader():
    try:
        import pandas
    except ImportError:
        raise Missing(f"pandas for {sys.executable} (Debian package python3-pandas)") from None

    def read(path):
        frame = pandas.read_csv(path, encoding="cp437", skipinitialspace=True)
        return list(frame.columns), frame.values.tolist()
    return read


def gnumeric_reader():
    ssconvert = shutil.which("ssconvert")
    if ssconvert is None:
        raise Missing("ssconvert (Debian package gnumeric)")
    return lambda path: read_with_ssconvert(ssconvert, path)


def read_with_ssconvert(ssconvert, path):
    # Gnumeric's own file keeps each cell's type: number or text.
    sheet = path + ".gnumeric"
    subprocess.run([ssconvert, "--import-type=Gnumeric_stf:stf_csvtab", "--import-encoding=CP437",
                    "--export-type=Gnumeric_XmlIO:sax", path, sheet],
                   check=True, timeout=120, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    with gzip.open(sheet) as f:
        document = f.read()
    # An XML parser turns a CR LF in a text into LF; keep the CR the cell holds.
    document = document.replace(b"\r", b"&#13;")
    cells = {}
    for cell in ElementTree.fromstring(document).iter("{http://www.gnumeric.org/v10.dtd}Cell"):
        text = cell.text or ""
        # ValueType 40 is a number, 60 a text.
        value = float(text) if cell.get("ValueType") == "40" else text
        cells[int(cell.get("Row")), int(cell.get("Col"))] = value
    height = 1 + max(row for row, _ in cells)
    width = 1 + max(col for _, col in cells)
    table = [[cells.get((row, col), "") for col in range(width)] for row in range(height)]
    return table[0], table[1:]


READERS = {"csv": csv_reader, "pandas": pandas_reader, "gnumeric": gnumeric_reader}


def expected_cell(reader, column, value):
    """What `reader` gives for a value of `column`, as it reads CSV."""
    if column == "Name":
        # Gnumeric's CSV import trims blanks at both ends of every cell.
        return value.strip(" ") if reader == "gnumeric" else value
    if column == "Armour":
        return value
    if reader == "csv":
        # Every cell is a text; the stats keep their sign position.
        return number_text(value) if column in STAT_COLUMNS else str(value)
    return value


def same_cell(got, want):
    if isinstance(want, int):
        # A number must come back as one, not as a text of digits.
        return isinstance(got, (int, float)) and not isinstance(got, bool) and got == want
    return isinstance(got, str) and got == want


def mismatches(reader, header, rows):
    found = []
    if list(header) != COLUMNS:
        found.append(f"header {header!r}")
    wanted = expected_rows()
    if len(rows) != len(wanted):
        found.append(f"{len(rows)} rows, not {len(wanted)}")
    for number, (got, want) in enumerate(zip(rows, wanted), start=1):
        if len(got) != len(COLUMNS):
            found.append(f"row {number}: {len(got)} columns: {got!r}")
            continue
        for column, cell, value in zip(COLUMNS, got, want):
            expected = expected_cell(reader, column, value)
            if not same_cell(cell, expected):
                found.append(f"row {number} {column}: {cell!r}, not {expected!r}")
    return found


def convert(musters, make_roster, directory):
    description = [{**{k: v for k, v in entry.items() if k != "name"}, "name_hex": entry["name"].hex()}
                   for entry in SOLDIERS]
    subprocess.run([sys.executable, make_roster, "describe", "-", "-o",
                    os.path.join(directory, "soldier.dat")],
                   input=json.dumps(description).encode(), check=True, timeout=60)
    subprocess.run([musters], cwd=directory, check=True, timeout=60,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    return os.path.join(directory, "soldier.cdf")


def main(argv):
    show = "--show" in argv
    argv = [a for a in argv if a != "--show"]
    if len(argv) != 3 or argv[0] not in READERS:
        print(__doc__, file=sys.stderr)
        return 2
    reader, musters, make_roster = argv
    try:
        read = READERS[reader]()
    except Missing as e:
        print(f"{reader}: needs {e}", file=sys.stderr)
        return 1
    with tempfile.TemporaryDirectory(prefix="musters-readers-") as directory:
        path = convert(os.path.abspath(musters), make_roster, directory)
        with open(path, "rb") as f:
            exported = f.read()
        found = []
        want = rendered_export()
        if exported != want:
            lines, want_lines = exported.split(b"\r\n"), want.split(b"\r\n")
            at = next((i for i, (a, b) in enumerate(zip(lines, want_lines)) if a != b),
                      min(len(lines), len(want_lines)))
            found.append(f"soldier.cdf line {at + 1}: "
                         f"{lines[at] if at < len(lines) else b''!r}, "
                         f"not {want_lines[at] if at < len(want_lines) else b''!r}")
        try:
            header, rows = read(path)
        except Exception as e:  # the reader refused the file
            found.append(f"{reader} could not read soldier.cdf: {type(e).__name__}: {e}")
            header, rows = None, None
    if show and rows is not None:
        for row in [header] + rows:
            print(repr(row))
    if rows is not None:
        found += mismatches(reader, header, rows)
    for line in found:
        print(f"{reader}: {line}", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
