#!/usr/bin/env python3
"""Abbreviations explained, read by the readers they are for. A small HTML source with italic
labels is built with --abbreviations TABLE (a table made from the build's own
--abbreviations-template, filled in):

    goldendict  the Unicode DSL, in UTF-16LE, in UTF-8 and packed (.dsl.dz), with its
                NAME_abrv.dsl, loaded by GoldenDict under a virtual X server (as dsl_goldendict.py
                runs it): nothing turned down, and the index it writes for the dictionary says it has abbreviations (the
                32-bit number at byte 0x14 of the "DSLX" header is not 0) and holds each label of
                the table with its meaning (the map stored in a zlib block of the index: a count,
                then each label and meaning as a 32-bit length and UTF-8 bytes), which GoldenDict
                shows when the pointer rests on a [p] label;
    pyglossary  the same DSL converted by PyGlossary (Debian's) to its tab file: each [p] label is
                read as a label (its <i class="p">), no "[p]" is left as text;
    sdcv        the StarDict dictionary looked up with sdcv: each label keeps its text, in an
                <i title="meaning">, and reads as the text around it.

Usage: abbreviations_readers.py MODE PATH-TO-dravik-cli
"""

import html
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import traceback
import zlib

import dsl_goldendict as dg
import readers_common as rc

ARTICLES = [
    ("кот", " <i>м.</i> cat; <i>разг.</i> котяра; <i>уст.</i> котофей"),
    ("go", " <i>v.</i> идти; <i>разг.</i> пойти; <i>see the long example phrase here.</i>"),
    ("trunk", " <i>n.</i> ствол; <i>амер.</i> багажник"),
]
MEANINGS = {"разг.": "разговорное", "уст.": "устаревшее", "v.": "verb, глагол",
            "n.": "noun [имя] #1"}


def source():
    return rc.html_source(ARTICLES)


def run_cli(cli, args):
    run = subprocess.run([cli, "build", *args], capture_output=True)
    rc.check(run.returncode == 0, f"dravik-cli build {' '.join(args)} exited with "
             f"{run.returncode}: {run.stderr.decode(errors='replace')}")
    return run.stdout.decode("utf-8", "replace")


def make_table(cli, work):
    """The source, and the table made from the template of its labels, filled in."""
    src = os.path.join(work, "lexicon.htm")
    rc.write_source(src, source())
    template = os.path.join(work, "template.txt")
    run_cli(cli, [src, "--type", "dsl", "--unicode", "--name", "Пометы", "--start=<p><b>",
                  "--end=</b>", "--abbreviations-template", template])
    with open(template, encoding="utf-8", newline="") as f:
        lines = f.read().split("\r\n")
    labels = [line.rstrip("\t") for line in lines if line and not line.startswith("#")]
    rc.check(set(labels) == set(MEANINGS) | {"м.", "амер."},
             f"the template lists {labels}")
    table = os.path.join(work, "table.txt")
    with open(table, "w", encoding="utf-8", newline="") as f:
        for line in lines:
            label = line.rstrip("\t")
            f.write(label + "\t" + MEANINGS[label] + "\r\n" if label in MEANINGS else line +
                    "\r\n" if line else "")
    return src, table


def build_dsl(cli, work, src, table, name, options):
    run_cli(cli, [src, "--type", "dsl", "--unicode", "--name", name, "--start=<p><b>",
                  "--end=</b>", "--abbreviations", table, *options])
    stem = os.path.splitext(src)[0]
    dsl = stem + (".dsl.dz" if "--dictzip" in options else ".dsl")
    rc.check(os.path.isfile(dsl), f"no {dsl}")
    rc.check(os.path.isfile(stem + "_abrv.dsl"), "no lexicon_abrv.dsl beside the DSL")
    return dsl, stem + "_abrv.dsl"


def abbreviation_maps(data):
    """Every map of labels to meanings stored in a zlib block of a GoldenDict DSL index."""
    maps = []
    for at in range(0x48, len(data) - 1):
        if data[at] != 0x78 or data[at + 1] not in (0x01, 0x5E, 0x9C, 0xDA):
            continue
        try:
            block = zlib.decompressobj().decompress(data[at:])
        except zlib.error:
            continue
        try:
            (count,) = struct.unpack_from("<I", block, 0)
            found, p = {}, 4
            for _ in range(count):
                (n,) = struct.unpack_from("<I", block, p)
                key = block[p + 4:p + 4 + n].decode("utf-8")
                p += 4 + n
                (n,) = struct.unpack_from("<I", block, p)
                found[key] = block[p + 4:p + 4 + n].decode("utf-8")
                p += 4 + n
            if 0 < count < 1000:
                maps.append(found)
        except (struct.error, UnicodeDecodeError):
            continue
    return maps


def test_goldendict(cli, work):
    for tool in ("xvfb-run", "xauth", "goldendict"):
        rc.check(shutil.which(tool), f"{tool} is missing: run scripts/install-deps")
    src, table = make_table(cli, work)
    dict_dir = os.path.join(work, "dictionaries")
    os.makedirs(dict_dir)
    names = []
    for label, options in (("u16", []), ("u8", ["--encoding", "utf-8"]), ("dz", ["--dictzip"])):
        name = "Пометы " + label
        dsl, abrv = build_dsl(cli, work, src, table, name, options)
        shutil.copy(dsl, os.path.join(dict_dir, label + dsl[dsl.index(".dsl"):]))
        shutil.copy(abrv, os.path.join(dict_dir, label + "_abrv.dsl"))
        names.append(name)
    lines, exited = dg.run_goldendict(work, dict_dir, names)
    said = "\n".join("  " + line for line in lines if line.strip())
    turned_down = [line for line in lines if dg.rejected(line)]
    rc.check(not turned_down, "GoldenDict turned down some of the output:\n  " +
             "\n  ".join(turned_down) + f"\nall it said:\n{said}")
    indexes = {}
    for folder in (os.path.join(work, "home", ".cache", "goldendict", "index"),
                   os.path.join(work, "home", ".goldendict", "index")):
        if not os.path.isdir(folder):
            continue
        for entry in os.listdir(folder):
            with open(os.path.join(folder, entry), "rb") as f:
                data = f.read()
            if not data.startswith(b"DSLX") or len(data) < 0x48:
                continue
            (length,) = struct.unpack_from("<I", data, 0x44)
            indexes[data[0x48:0x48 + length].decode("utf-8", "replace")] = data
    rc.check(sorted(indexes) == sorted(names),
             f"GoldenDict indexed {sorted(indexes)}, not {names} (an _abrv.dsl is no dictionary "
             f"of its own); it said:\n{said}")
    for name in names:
        data = indexes[name]
        (has_abrv,) = struct.unpack_from("<I", data, 0x14)
        rc.check(has_abrv != 0, f"GoldenDict's index of {name!r} has no abbreviations")
        maps = abbreviation_maps(data)
        rc.check(MEANINGS in maps, f"GoldenDict's index of {name!r} holds the abbreviations "
                 f"{maps}, not {MEANINGS}")
        print(f"ok: {name}: GoldenDict holds its {len(MEANINGS)} abbreviations")


def test_pyglossary(cli, work):
    rc.check(shutil.which("pyglossary"), "pyglossary is missing: run scripts/install-deps")
    src, table = make_table(cli, work)
    os.makedirs(os.path.join(work, "home"))
    for label, options in (("u16", []), ("u8", ["--encoding", "utf-8"])):
        dsl, _ = build_dsl(cli, work, src, table, "Пометы " + label, options)
        out = os.path.join(work, label + ".txt")
        run = subprocess.run(["pyglossary", dsl, out, "--read-format=ABBYYLingvoDSL",
                              "--write-format=Tabfile"], capture_output=True,
                             env=rc.tool_env(os.path.join(work, "home")))
        rc.check(run.returncode == 0 and os.path.isfile(out),
                 f"[{label}] PyGlossary exited with {run.returncode}: "
                 f"{run.stderr.decode(errors='replace')}")
        with open(out, encoding="utf-8") as f:
            entries = dict(line.rstrip("\n").split("\t", 1) for line in f
                           if not line.startswith("##"))
        for heading, article in ARTICLES:
            got = entries.get(heading, "")
            rc.check("[p]" not in got and "[/p]" not in got,
                     f"[{label}] PyGlossary left [p] as text in {heading!r}: {got}")
            for labelled in re.findall(r"<i>([^<]*)</i>", article):
                if labelled in MEANINGS:
                    rc.check(re.search(r'class="p"[^>]*>(<[^>]*>)*' + re.escape(labelled), got),
                             f"[{label}] PyGlossary reads {labelled!r} of {heading!r} as no "
                             f"label: {got}")
                else:
                    rc.check(labelled in html.unescape(re.sub(r"<[^>]*>", "", got)),
                             f"[{label}] PyGlossary lost {labelled!r} of {heading!r}: {got}")
        print(f"ok: [{label}] PyGlossary reads every label of the table as a label")


def test_sdcv(cli, work):
    rc.check(shutil.which("sdcv"), "sdcv is missing: run scripts/install-deps")
    src, table = make_table(cli, work)
    run_cli(cli, [src, "--type", "stardict", "--name", "Пометы", "--start=<p><b>", "--end=</b>",
                  "--abbreviations", table])
    data_dir = os.path.join(work, "lexicon.stardict")
    home = os.path.join(work, "home")
    os.makedirs(home)
    for heading, article in ARTICLES:
        run = subprocess.run(["sdcv", "--data-dir", data_dir, "-x", "-n", "-e", "-j", heading],
                             capture_output=True, text=True, env=rc.tool_env(home))
        found = json.loads(run.stdout or "[]")
        rc.check(len(found) == 1, f"sdcv found {found} for {heading!r}")
        definition = found[0].get("definition", "")
        for labelled in re.findall(r"<i>([^<]*)</i>", article):
            if labelled in MEANINGS:
                want = f'<i title="{html.escape(MEANINGS[labelled])}">{labelled}</i>'
                rc.check(want in definition,
                         f"sdcv gives {definition!r} for {heading!r}, without {want!r}")
        shown = html.unescape(re.sub(r"<[^>]*>", "", definition))
        plain = html.unescape(re.sub(r"<[^>]*>", "", article))
        rc.check(shown.split() == plain.split(),
                 f"sdcv shows {shown!r} for {heading!r}, not {plain!r}")
    print(f"ok: sdcv keeps each of {len(ARTICLES)} articles' labels, titled with their meaning")


def main():
    modes = {"goldendict": test_goldendict, "pyglossary": test_pyglossary, "sdcv": test_sdcv}
    if len(sys.argv) != 3 or sys.argv[1] not in modes or not os.access(sys.argv[2], os.X_OK):
        print(f"usage: {sys.argv[0]} {'|'.join(modes)} PATH-TO-dravik-cli", file=sys.stderr)
        sys.exit(2)
    name = f"{os.path.basename(sys.argv[0])} {sys.argv[1]}"
    with tempfile.TemporaryDirectory(prefix="dravik-readers-") as work:
        try:
            modes[sys.argv[1]](os.path.abspath(sys.argv[2]), work)
        except rc.Rejected as e:
            print(f"FAIL {name}: {e}", file=sys.stderr)
            sys.exit(1)
        except Exception:
            traceback.print_exc()
            print(f"FAIL {name}: the test itself broke (see above)", file=sys.stderr)
            sys.exit(1)
    print(f"PASS {name}")


if __name__ == "__main__":
    main()
