#!/usr/bin/env python3
"""The Unicode table (--unicode --type table) made into a StarDict dictionary by tabfile, as it
is, and looked up with sdcv: exactly one entry per article, and each article's text as the
source's, every ";" and escaped character included.

Usage: unicode_table_stardict.py PATH-TO-dravik-cli
"""

import os
import re

import readers_common as rc
import table_stardict as ts
import unicode_fixtures as uf


def check_case(cli, work, label, name, source, file_name, options, articles):
    folder = os.path.join(work, label)
    dict_dir = os.path.join(folder, "stardict")
    home = os.path.join(folder, "home")
    os.makedirs(dict_dir)
    os.makedirs(home)
    src = os.path.join(folder, file_name)
    rc.write_source(src, source)
    out = rc.build(cli, src, "table", name, ["--unicode", *options])
    txt = os.path.join(dict_dir, "table.txt")
    os.replace(out, txt)
    ifo, said = ts.run_tabfile(txt)
    rc.check(not re.search(r"no tab|invalid|Skipping", said),
             f"[{label}] tabfile skipped lines or found bad UTF-8:\n{said}")
    with open(ifo, encoding="utf-8") as f:
        info = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    rc.check(info.get("wordcount") == str(len(articles)),
             f"[{label}] tabfile made {info.get('wordcount')} entries, not {len(articles)}")
    for heading, text in articles:
        found = ts.lookup(dict_dir, home, heading)
        rc.check(len(found) == 1 and found[0].get("word") == heading,
                 f"[{label}] sdcv did not find {heading!r}: {found}")
        # sdcv puts a line end before the text it prints.
        definition = found[0].get("definition", "").removeprefix("\n")
        rc.check(definition == text,
                 f"[{label}] sdcv gives {definition!r} for {heading!r}, not {text!r}")
    print(f"ok [{label}]: {len(articles)} entries, each found by sdcv with its text")


def test(cli, work):
    for case in uf.fixtures():
        check_case(cli, work, *case)


if __name__ == "__main__":
    rc.main(test)
