#!/usr/bin/env python3
"""Writes the papers of the Windows .zip as Notepad reads them: plain text
with CR LF line ends (and a UTF-8 byte order mark where a file holds more
than ASCII, so that no Notepad takes it for another code page).

    python3 windows/make_papers.py VERSION SOURCE_DIR OUTPUT_DIR

README.txt is what a Windows user needs of the documents: the opening
paragraph of README.md, doc/windows.md, README.md's "When something goes
wrong" up to its part on man, and doc/running.md, Markdown made plain
(tables become one entry per row). LICENSE.txt and CHANGELOG.txt are
LICENSE and CHANGELOG.md as they are. A section that a document no longer
has stops the build, naming it."""
import os
import re
import sys
import textwrap

WIDTH = 76
# The sections carried, by document, and where each stops: at the next
# heading of its level or above, or at the one named. A title (#) carries
# the whole document.
SECTIONS = [("doc/windows.md", "# musters on Windows", None),
            ("README.md", "## When something goes wrong", "### The manual"),
            ("doc/running.md", "# Running musters: the details", None)]


def level(line):
    match = re.match(r"(#+) ", line)
    return len(match.group(1)) if match else 0


def section(document, lines, heading, stop):
    """The lines of `heading`, itself included."""
    if heading not in lines:
        sys.exit(f"make_papers.py: {document} has no section '{heading}'")
    start = lines.index(heading)
    end = start + 1
    while end < len(lines) and lines[end] != stop and not (0 < level(lines[end]) <= level(heading)):
        end += 1
    if stop is not None and (end == len(lines) or lines[end] != stop):
        sys.exit(f"make_papers.py: {document} has no heading '{stop}' in '{heading}'")
    return lines[start:end]


def inline(text):
    """Markdown's marks taken off: code, emphasis, links (their text kept)."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = re.sub(r"\*\*([^*]*)\*\*", r"\1", text)
    return text.replace("`", "")


def cells(line):
    return [inline(cell.strip()) for cell in line.strip().strip("|").split("|")]


def table(rows):
    """One entry per row: its first cell, then each other one under the
    name of its column."""
    header = cells(rows[0])
    text = []
    for row in rows[2:]:
        values = cells(row)
        text.append(values[0])
        for name, value in zip(header[1:], values[1:]):
            text += textwrap.wrap(f"{name}: {value}", WIDTH, initial_indent="    ",
                                  subsequent_indent="      ", break_on_hyphens=False)
        text.append("")
    return text[:-1]


def plain(lines):
    text = []
    at = 0
    while at < len(lines):
        line = lines[at]
        if line.startswith("<!--"):
            at += 1
            continue
        if line.startswith("|"):
            rows = []
            while at < len(lines) and lines[at].startswith("|"):
                rows.append(lines[at])
                at += 1
            text += table(rows)
            continue
        depth = level(line)
        if depth:
            title = inline(line[depth + 1:])
            text += [title, ("=" if depth == 1 else "-" if depth == 2 else "~") * len(title)]
        elif line.startswith("    "):
            text.append(line)  # a command, as it is typed
        else:
            text.append(inline(line))
        at += 1
    return text


def readme(version, read):
    lines = read("README.md").split("\n")
    # The opening paragraph: what the program does.
    first = lines.index("") + 1
    opening = lines[first:lines.index("", first)]
    title = f"musters {version} for Windows"
    text = [title, "=" * len(title), ""] + plain(opening)
    for document, heading, stop in SECTIONS:
        text += [""] + plain(section(document, read(document).split("\n"), heading, stop))
    text += ["", "The layouts of soldier.dat, soldier.txt and soldier.cdf, every message",
             "and every exit status are in the manual, manual.html beside musters.exe.", ""]
    # No run of empty lines.
    return re.sub(r"\n{3,}", "\n\n", "\n".join(text))


def write(path, text):
    """With CR LF line ends, and the byte order mark where it is not ASCII."""
    data = text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")
    if not data.isascii():
        data = b"\xef\xbb\xbf" + data
    with open(path, "wb") as out:
        out.write(data)


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: make_papers.py VERSION SOURCE_DIR OUTPUT_DIR")
    version, source, output = sys.argv[1:]

    def read(name):
        with open(os.path.join(source, name), encoding="utf-8") as file:
            return file.read()

    write(os.path.join(output, "README.txt"), readme(version, read))
    write(os.path.join(output, "LICENSE.txt"), read("LICENSE"))
    write(os.path.join(output, "CHANGELOG.txt"), read("CHANGELOG.md"))


if __name__ == "__main__":
    main()
