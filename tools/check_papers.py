#!/usr/bin/env python3
"""Checks the papers of an installed or unpacked package: every link they
make leads to a file of that package.

    python3 tools/check_papers.py ROOT [--windows] [--without-page]

ROOT is the top of what the package installs (a prefix, an unpacked .deb,
the folder of the Windows .zip). Checked are the links of Markdown
documents ([text](target), images too) and of HTML pages (href, src), and,
in the papers that have no links (a manual page, a text file), the names of
files they mention: each must lead to a file under ROOT. The three files of
a roster's folder (soldier.dat, soldier.txt, soldier.cdf) and a listing an
example writes (listing.txt) are the user's, and the packages' own names (.deb, .tar.gz, .zip) name what holds the
papers; neither needs to be there. CHANGELOG.md and CHANGELOG.txt tell the
history of the source tree: their mentions are not checked, their links
are.

With --without-page the install was made without the web page, which the
papers then name where it is not (musters.html).

With --windows, README.txt and manual.html must also hold none of the words
of POSIX systems that a Windows user would meet there as a mistake.

Prints one line per fault and ends with status 1 when there is one."""
import gzip
import html.parser
import os
import re
import sys

# Mentions of files in text: a path of letters, digits and ._-/\ ending in
# one of these extensions.
MENTION = re.compile(r"(?<![\w./\\-])([A-Za-z_][\w.\\/-]*\.(?:md|txt|html|png|py|json|dat|exe|ico|1))(?![\w-])")
THE_USERS = {"soldier.dat", "soldier.txt", "soldier.cdf", "listing.txt"}
HISTORY = {"CHANGELOG.md", "CHANGELOG.txt"}
# What a Windows user must not meet: a POSIX shell's status, its limits,
# devices and special files, pipes to head, terminals and signals, pointers
# to documents the .zip does not hold, the manual's POSIX headings.
POSIX_WORDS = ["$?", "ulimit", "/dev/", "FIFO", "socket", "| head", "terminal", "Linux",
               "doc/", "\"Arguments\"", "man musters", "/usr/", "MUSTERS(1)", "User Commands",
               "TERM", "signal", "suspend", "SIGINT", "Ctrl-Z", "Ctrl+Z"]


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.targets = []

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ("href", "src") and value:
                self.targets.append(value)


def outside(target):
    """A link to the web, a mail address or a place in the same page."""
    return re.match(r"[a-z][a-z0-9+.-]*:", target) is not None or target.startswith("#")


def read_text(path):
    if path.endswith(".gz"):
        with gzip.open(path, "rt", encoding="utf-8", errors="replace") as file:
            return file.read()
    with open(path, encoding="utf-8", errors="replace") as file:
        return file.read()


def links_of(path, text):
    if path.endswith(".md"):
        return [m.group(1) for m in re.finditer(r"!?\[[^\]]*\]\(([^)\s]+)\)", text)]
    if path.endswith(".html"):
        parser = Links()
        parser.feed(text)
        return parser.targets
    return []


def mentions_of(path, text):
    if path.endswith((".md", ".html")) and not path.endswith("manual.html"):
        return []
    if os.path.basename(path) in HISTORY:
        return []
    if path.endswith(".html"):
        text = re.sub(r"<[^>]*>", "", text)
    # Roff's comments are for whoever edits the page; of its escapes, \e is
    # a backslash, \- a hyphen, \fB and the like fonts.
    text = re.sub(r'(^|\n)\.?\\".*', "", text)
    text = text.replace("\\e", "\\").replace("\\-", "-")
    text = re.sub(r"\\f[BIRP]", "", text)
    return [m.group(1) for m in MENTION.finditer(text)]


def is_paper(path):
    name = os.path.basename(path)
    return (name.endswith((".md", ".txt", ".html")) or re.search(r"\.[1-9](\.gz)?$", name)) \
        and name != "musters.html"


def main():
    args = sys.argv[1:]
    windows = "--windows" in args
    users = THE_USERS | ({"musters.html"} if "--without-page" in args else set())
    args = [a for a in args if a not in ("--windows", "--without-page")]
    if len(args) != 1 or not os.path.isdir(args[0]):
        sys.exit("usage: check_papers.py ROOT [--windows] [--without-page]")
    root = os.path.abspath(args[0])
    files = []
    for folder, _, names in os.walk(root):
        files += [os.path.join(folder, name) for name in names]
    relative = {os.path.relpath(f, root).replace(os.sep, "/") for f in files}
    basenames = {os.path.basename(f) for f in files}
    faults = []
    papers = sorted(f for f in files if is_paper(f))
    for path in papers:
        shown = os.path.relpath(path, root)
        text = read_text(path)
        for target in links_of(path, text):
            if outside(target):
                continue
            resolved = os.path.normpath(os.path.join(os.path.dirname(path), target.split("#")[0]))
            if not resolved.startswith(root + os.sep) or not os.path.isfile(resolved):
                faults.append(f"{shown}: links to {target}, which the package does not hold")
        for mention in mentions_of(path, text):
            name = mention.replace("\\", "/")
            if os.path.basename(name) in users or name.endswith((".deb", ".tar.gz", ".zip")):
                continue
            if not (any(r == name or r.endswith("/" + name) for r in relative) or name in basenames):
                faults.append(f"{shown}: names {mention}, which the package does not hold")
        if windows and os.path.basename(path) in ("README.txt", "manual.html"):
            words = re.sub(r"<[^>]*>", " ", text) if path.endswith(".html") else text
            for word in POSIX_WORDS:
                if word in words:
                    at = words.index(word)
                    context = " ".join(words[max(0, at - 30):at + 30].split())
                    faults.append(f"{shown}: holds '{word}' ({context})")
    if not papers:
        faults.append(f"{root}: no papers found")
    for fault in faults:
        print(f"check_papers: {fault}")
    print(f"check_papers: {len(papers)} papers under {root}, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
