#!/usr/bin/env python3
"""A table output (--type table) made into a StarDict dictionary by tabfile and looked up with sdcv.

tabfile reads one entry a line, "heading<TAB>article". The two lines before the articles, the
dictionary name and the preamble, hold no tab: tabfile warns "line N, no tab! Skipping line." and
goes on, as it does for the empty line that ends the file, so the file is given to it whole, only
re-encoded from Windows-1251 to UTF-8 (line ends stay CR LF; tabfile takes them). The test then
checks that exactly the articles became entries and that sdcv finds each heading with its article.

Usage: table_stardict.py PATH-TO-dravik-cli
"""

import json
import os
import re
import subprocess

import readers_common as rc

TABFILE = "/usr/lib/stardict-tools/tabfile"

# label, name, source, articles (heading, text as the source has it), build options
CASES = [
    ("example", rc.EXAMPLE_NAME, rc.EXAMPLE_SOURCE, rc.EXAMPLE_ARTICLES, []),
    ("markup", rc.SAMPLE_NAME, rc.html_source(rc.SAMPLE_ARTICLES, rc.SAMPLE_PREAMBLE),
     rc.SAMPLE_ARTICLES, []),
    # Each article on a line of its own, found by --new-line with a start marker of "<b>".
    ("new-line", "Словарь строк",
     rc.CRLF.join(["<body>", "<b>Вече</b> народное собрание",
                   "<b>Гусли</b> струнный <i>щипковый</i> инструмент",
                   "<b>Дьяк</b> чиновник приказа", "</body>", ""]),
     [("Вече", " народное собрание"), ("Гусли", " струнный <i>щипковый</i> инструмент"),
      ("Дьяк", " чиновник приказа")],
     ["--new-line", "--start=<b>"]),
]


def run_tabfile(txt):
    for tool in (TABFILE, "/usr/bin/sdcv"):
        rc.check(os.access(tool, os.X_OK), f"{tool} is missing: run scripts/install-deps")
    # tabfile exits 0 even when it gives up, so its messages and its files are what tell.
    run = subprocess.run([TABFILE, os.path.basename(txt)], cwd=os.path.dirname(txt),
                         capture_output=True, text=True, errors="replace")
    said = run.stdout + run.stderr
    stem = os.path.splitext(txt)[0]
    rc.check(run.returncode == 0 and "CRITICAL" not in said and "Error" not in said,
             f"tabfile rejected {txt} (exit {run.returncode}):\n{said}")
    for ext in (".ifo", ".idx", ".dict.dz"):
        rc.check(os.path.isfile(stem + ext), f"tabfile wrote no {stem + ext}:\n{said}")
    return stem + ".ifo", said


def lookup(data_dir, home, word):
    run = subprocess.run(["sdcv", "--data-dir", data_dir, "-x", "-n", "-e", "-j", word],
                         capture_output=True, text=True, env=rc.tool_env(home))
    try:
        return json.loads(run.stdout)
    except json.JSONDecodeError:
        raise rc.Rejected(f"sdcv gave no JSON for {word!r} (exit {run.returncode}): "
                          f"{run.stdout}{run.stderr}")


def check_case(cli, work, label, name, source, articles, options):
    folder = os.path.join(work, label)
    dict_dir = os.path.join(folder, "stardict")
    home = os.path.join(folder, "home")
    os.makedirs(dict_dir)
    os.makedirs(home)
    src = os.path.join(folder, "source.htm")
    rc.write_source(src, source)
    table = rc.read_output(rc.build(cli, src, "table", name, options))

    txt = os.path.join(dict_dir, "table.txt")
    with open(txt, "wb") as f:
        f.write(table.encode("utf-8"))
    ifo, said = run_tabfile(txt)

    with open(ifo, encoding="utf-8") as f:
        info = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    rc.check(info.get("wordcount") == str(len(articles)),
             f"[{label}] tabfile made {info.get('wordcount')} entries, not {len(articles)} "
             f"(one per article):\n{said}")
    skipped = re.findall(r"line (\d+), no tab", said)
    rc.check(skipped[:2] == ["1", "2"],
             f"[{label}] tabfile did not skip the name and preamble lines as expected:\n{said}")

    for heading, text in articles:
        found = lookup(dict_dir, home, heading)
        rc.check(len(found) == 1 and found[0].get("word") == heading,
                 f"[{label}] sdcv did not find {heading!r}: {found}")
        definition = found[0].get("definition", "")
        rc.check("\r" not in definition and definition.strip() == text.strip(),
                 f"[{label}] sdcv gives {definition!r} for {heading!r}, not {text.strip()!r}")
    print(f"ok [{label}]: {len(articles)} entries, each found by sdcv")


def test(cli, work):
    for case in CASES:
        check_case(cli, work, *case)


if __name__ == "__main__":
    rc.main(test)
