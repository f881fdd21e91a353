#!/usr/bin/env python3
"""Writes the papers of the Windows .zip as Notepad reads them: plain text
with CR LF line ends (and a UTF-8 byte order mark where a file holds more
than ASCII, so that no Notepad takes it for another code page).

    python3 windows/make_papers.py VERSION SOURCE_DIR OUTPUT_DIR
    python3 windows/make_papers.py --manual VERSION MANDOC_HTML OUTPUT_HTML

README.txt is doc/windows.md, the Windows user's guide, and CHANGELOG.txt
is CHANGELOG.md, both with Markdown made plain (headings underlined, marks
and links taken off, tables one entry per row); LICENSE.txt is LICENSE as
it is. With --manual it makes manual.html of the page mandoc made of the
Windows manual page: titled for a Windows user, without the headings of a
POSIX manual (MUSTERS(1), User Commands) and the comments of its source."""
import os
import re
import sys
import textwrap

WIDTH = 76


def level(line):
    match = re.match(r"(#+) ", line)
    return len(match.group(1)) if match else 0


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


def plain_document(markdown, title=None):
    """A document as plain text, under `title` in place of its own title
    line when one is given, with no run of empty lines."""
    lines = markdown.split("\n")
    if title is not None and lines and level(lines[0]) == 1:
        lines = [f"# {title}"] + lines[1:]
    text = plain(lines)
    return re.sub(r"\n{3,}", "\n\n", "\n".join(text)).strip("\n") + "\n"


def write(path, text):
    """With CR LF line ends, and the byte order mark where it is not ASCII."""
    data = text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")
    if not data.isascii():
        data = b"\xef\xbb\xbf" + data
    with open(path, "wb") as out:
        out.write(data)


def windows_manual(page, version):
    title = f"musters {version} for Windows: the manual"
    page = re.sub(r"<!--.*?-->\n?", "", page, flags=re.S)
    page = re.sub(r"<title>.*?</title>", f"<title>{title}</title>", page, flags=re.S)
    page = re.sub(r'<table class="head">.*?</table>', f'<p class="head">{title}</p>', page,
                  flags=re.S)
    page = re.sub(r'\s*<td class="foot-os">.*?</td>', "", page, flags=re.S)
    if "MUSTERS(1)" in page or "User Commands" in page:
        sys.exit("make_papers.py: mandoc's page has a heading of a form not known here")
    return page


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--manual":
        version, made, output = sys.argv[2:]
        with open(made, encoding="utf-8") as file:
            page = windows_manual(file.read(), version)
        with open(output, "w", encoding="utf-8", newline="\n") as out:
            out.write(page)
        return
    if len(sys.argv) != 4:
        sys.exit("usage: make_papers.py VERSION SOURCE_DIR OUTPUT_DIR")
    version, source, output = sys.argv[1:]

    def read(name):
        with open(os.path.join(source, name), encoding="utf-8") as file:
            return file.read()

    write(os.path.join(output, "README.txt"),
          plain_document(read("doc/windows.md"), f"musters {version} for Windows"))
    write(os.path.join(output, "LICENSE.txt"), read("LICENSE"))
    # Its title dropped: the first heading is the newest version's.
    changes = read("CHANGELOG.md").split("\n")
    if changes and level(changes[0]) == 1:
        changes = changes[1:]
    write(os.path.join(output, "CHANGELOG.txt"), plain_document("\n".join(changes)))


if __name__ == "__main__":
    main()
