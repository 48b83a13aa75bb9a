#!/usr/bin/env python3
"""The Jargon File (Debian's jargon-text: plain UTF-8 text wrapped at 76 columns behind 3 blanks,
each entry ":heading: ..." and its paragraphs parted by blank lines) built as the Unicode CSV and
read by Python's csv: the build finds the width, each paragraph of an entry is one line, blank
lines stay, and few line ends stay inside a paragraph (before a block, in pictures and tables).
With --keep-lines every line stays as the file has it.

Usage: jargon_paragraphs.py PATH-TO-dravik-cli
"""

import csv
import gzip
import os
import subprocess

import readers_common as rc

JARGON = "/usr/share/doc/jargon-text/jargon.txt.gz"

GODWIN = ("prov.\n\n   [Usenet] “As a Usenet discussion grows longer, the probability of a "
          "comparison involving Nazis or Hitler approaches one.” There is a tradition in many "
          "groups that, once this occurs, that thread is over, and whoever mentioned the Nazis "
          "has automatically lost whatever argument was in progress. Godwin's Law thus "
          "practically guarantees the existence of an upper bound on thread length in those "
          "groups. However there is also a widely- recognized codicil that any intentional "
          "triggering of Godwin's Law in order to invoke its thread-ending effects will be "
          "unsuccessful. Godwin himself has discussed the subject. See also {Formosa's Law}.")


def rows(path):
    with open(path, encoding="utf-8", newline="") as f:
        return {h: d for h, d in list(csv.reader(f, strict=True))[1:]}


def test(cli, work):
    rc.check(os.path.isfile(JARGON), f"{JARGON} is missing: run scripts/install-deps")
    src = os.path.join(work, "jargon.txt")
    with gzip.open(JARGON, "rb") as f:
        rc.write_source(src, f.read())
    said = {}
    for label, more in (("joined", []), ("kept", ["--keep-lines"])):
        run = subprocess.run([cli, "build", src, "--type", "csv", "--unicode", "--name", "Jargon",
                              "--start=   :", "--end=:", *more], capture_output=True)
        rc.check(run.returncode == 0, f"[{label}] dravik-cli build exited with {run.returncode}: "
                 f"{run.stderr.decode(errors='replace')}")
        said[label] = run.stdout.decode()
        os.replace(os.path.join(work, "jargon.csv"), os.path.join(work, label + ".csv"))
    rc.check("перенесённых по ширине 76 знаков, соединено в абзацы" in said["joined"],
             f"the check does not say the lines were joined at 76: {said['joined']}")
    rc.check("соединено в абзацы" not in said["kept"], f"--keep-lines joined: {said['kept']}")
    joined, kept = rows(os.path.join(work, "joined.csv")), rows(os.path.join(work, "kept.csv"))
    rc.check(len(joined) > 2000 and joined.keys() == kept.keys(),
             f"{len(joined)} entries joined, {len(kept)} kept")
    godwin = "Godwin's Law"
    rc.check(joined.get(godwin) == GODWIN, f"{godwin} reads {joined.get(godwin)!r}")
    rc.check(kept[godwin].count("\n") == 10, f"kept: {kept[godwin]!r}")
    # Lines of a paragraph that stayed apart: of thousands, a few hundred at most (a line before a
    # block, ASCII pictures, tables).
    apart = sum(1 for d in joined.values() for a, b in zip(d.split("\n"), d.split("\n")[1:])
                if a.strip() and b.startswith("   ") and not b.startswith("    "))
    lines = sum(d.count("\n") for d in kept.values())
    rc.check(apart * 20 < lines, f"{apart} line ends of {lines} stayed inside paragraphs")
    print(f"ok: {len(joined)} entries of the Jargon File read as paragraphs; {apart} line ends "
          f"of {lines} stayed inside them")


if __name__ == "__main__":
    rc.main(test)
