#!/usr/bin/env python3
"""Assemble musters.html: one file holding the page, its style, its script,
the worker, the engine's script and its WebAssembly.

The WebAssembly is inline, gzip-compressed and in base64, and handed to the
engine as bytes: a page opened from disk may load nothing beside it, and the
engine's own loader would fetch even an inline copy, a request the policy
refuses. The workers' scripts, which the page only hands to its workers,
are packed the same way and unpacked as the page loads. Compressed, the
page is half the size and shows sooner.

The Content-Security-Policy names the hashes of the page's own inline style
and script, so nothing else can run in it, and lets it reach nothing: no
request of any kind, only workers and downloads from its own blob: URLs.

The page's script is the files of PAGE_SCRIPTS, one after the other in
that order, in one inline script with one hash: each part sees what the
ones before it define.

The explanations shown for a failed run are those of
page/failure_explanations.json, by failure number.
"""

import argparse
import base64
import gzip
import hashlib
import json
import pathlib
import re
import sys

# The page's own script, by concern: what all parts share and the run
# itself, which starts it all.
PAGE_SCRIPTS = ("shared.js", "run.js")
# What only a run's end needs, a run's failures, the table of soldiers, the
# roster's summary, a soldier's card and the comparison with an earlier
# roster: packed like the workers' scripts and run once the page has
# unpacked them, before any run, one script and one task each (their
# hashes are in the policy as the first part's is). The page's size is what Lighthouse's first paint goes by.
LATER_SCRIPTS = ("failure.js", "table.js", "summary.js", "card.js", "compare.js")
# The engine's worker: the names' collation, the run itself, then the
# comparison with an earlier roster, one after the other.
RUN_WORKER_SCRIPTS = ("collation.js", "worker.js", "compare_worker.js")
WORKER_SCRIPTS = (*RUN_WORKER_SCRIPTS, "table_worker.js")


def source_hash(text):
    digest = hashlib.sha256(text.encode("utf-8")).digest()
    return "'sha256-" + base64.b64encode(digest).decode("ascii") + "'"


def explanations(path):
    """What each failure means in the page: failure number (and 'other') ->
    its plain words, what to do, and optionally what it did to the files
    named."""
    table = json.loads(path.read_text(encoding="utf-8"))

    def well_formed(entry):
        return (isinstance(entry, dict) and {"plain", "advice"} <= set(entry) <= {"plain", "advice", "files"}
                and all(isinstance(text, str) and text for text in entry.values()))
    if not isinstance(table, dict) or "other" not in table or not all(map(well_formed, table.values())):
        sys.exit(f"build_page.py: {path} must map failure numbers (and 'other') to "
                 "{plain, advice, files?} texts")
    return table


def packed(data):
    """gzip, then base64; mtime 0: the same page for the same sources."""
    return base64.b64encode(gzip.compress(data, 9, mtime=0)).decode("ascii")


def inline_safe(text, what):
    # The browser ends a script element at the first "</script"; nothing
    # inside may hold it.
    if re.search(r"</script", text, re.IGNORECASE):
        sys.exit(f"build_page.py: {what} holds '</script' and cannot be inlined")
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", type=pathlib.Path, required=True, help="folder of the page's sources")
    parser.add_argument("--engine", type=pathlib.Path, required=True, help="the engine's script")
    parser.add_argument("--wasm", type=pathlib.Path, required=True, help="the engine's WebAssembly")
    parser.add_argument("-o", "--output", type=pathlib.Path, required=True)
    args = parser.parse_args()

    # A script left out of both lists would be left out of the page unseen.
    unlisted = sorted({path.name for path in args.page.glob("*.js")} - set(PAGE_SCRIPTS) - set(LATER_SCRIPTS)
                      - set(WORKER_SCRIPTS))
    if unlisted:
        sys.exit(f"build_page.py: {', '.join(unlisted)} in none of PAGE_SCRIPTS, LATER_SCRIPTS and WORKER_SCRIPTS")

    template = (args.page / "musters.html").read_text(encoding="utf-8")
    style = (args.page / "style.css").read_text(encoding="utf-8")
    script = "\n".join(inline_safe((args.page / name).read_text(encoding="utf-8"), name)
                       for name in PAGE_SCRIPTS)
    # Each later part runs as a script of its own, in a task of its own:
    # all in one took 80 to 100 ms at Lighthouse's fourfold slowdown.
    later = [inline_safe((args.page / name).read_text(encoding="utf-8"), name) for name in LATER_SCRIPTS]
    if any("\0" in part for part in later):
        sys.exit("build_page.py: a later script holds a NUL, which parts them in the page")
    worker = "\n".join(inline_safe((args.page / name).read_text(encoding="utf-8"), name)
                       for name in RUN_WORKER_SCRIPTS)
    table_worker = inline_safe((args.page / "table_worker.js").read_text(encoding="utf-8"),
                               "table_worker.js")
    engine = inline_safe(args.engine.read_text(encoding="utf-8"), "the engine")
    explained = json.dumps(explanations(args.page / "failure_explanations.json"),
                           ensure_ascii=False).replace("</", "<\\/")

    policy = "; ".join([
        "default-src 'none'",
        # WebAssembly compiles under 'wasm-unsafe-eval'; no other code runs.
        f"script-src {' '.join(map(source_hash, [script, *later]))} 'wasm-unsafe-eval'",
        f"style-src {source_hash(style)}",
        "worker-src blob:",
        "connect-src 'none'",
        "img-src 'none'",
        "base-uri 'none'",
        "form-action 'none'",
    ])
    parts = {
        "POLICY": policy,
        "STYLE": style,
        "SCRIPT": script,
        "LATER": packed("\0".join(later).encode("utf-8")),
        "WORKER": packed(worker.encode("utf-8")),
        "TABLEWORKER": packed(table_worker.encode("utf-8")),
        "ENGINE": packed(engine.encode("utf-8")),
        "WASM": packed(args.wasm.read_bytes()),
        "EXPLANATIONS": explained,
    }
    # One pass, so that nothing inserted is read as a marker.
    page = re.sub(r"@([A-Z]+)@", lambda m: parts[m.group(1)], template)
    args.output.write_text(page, encoding="utf-8")


if __name__ == "__main__":
    main()
