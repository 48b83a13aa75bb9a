#!/usr/bin/env python3
"""StarDict dictionaries indexed by GoldenDict under a virtual X server.

stardict_fixture (or dravik-cli build --type stardict, as in stardict_sdcv.py) writes the fixture
of stardict_sdcv.py twice, as a .dict.dz with separate
duplicates and as a plain .dict with alternates and merged duplicates, each under a name of its
own, into one folder. GoldenDict is run on that folder as in dsl_goldendict.py and must say
"Stardict: Building the index for dictionary: NAME" (and the full-text line) for both, and
nothing that tells of a file it turned down.

Then its index files are read: GoldenDict 1.5 keeps one per dictionary under
~/.cache/goldendict/index, whose header starts with "SIDX" and its format version, three 32-bit
offsets, then, little-endian, the word count, the synonym count and the length of the name (so
found by reading the index of a known dictionary), the name following further on. Each dictionary's index must give the .ifo's wordcount
and synwordcount: GoldenDict took in every entry and synonym.

Usage: stardict_goldendict.py PATH-TO-stardict_fixture-OR-dravik-cli
"""

import os
import shutil
import struct

import dsl_goldendict as gd
import readers_common as rc
import stardict_sdcv as sd

INDEX_LINE = "Stardict: Building the index for dictionary: "
FULL_TEXT_LINE = "Stardict: Building the full-text index for dictionary: "

# folder, stem, name, options
CASES = [
    ("packed.stardict", "packed", "Проба StarDict", []),
    ("alt.stardict", "alt", "Проба синонимов",
     ["--alternates", "--merge-duplicates", "--no-dictzip"]),
]


def read_ifo(path):
    with open(path, encoding="utf-8") as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)


def index_headers(home, names):
    """name -> (word count, synonym count) of the StarDict index GoldenDict wrote for it: the
    index whose header holds the name, of the length the header gives."""
    folder = os.path.join(home, ".cache", "goldendict", "index")
    heads = []
    for entry in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        with open(os.path.join(folder, entry), "rb") as f:
            head = f.read(4096)
        if head[:4] == b"SIDX" and len(head) >= 32:
            heads.append(head)
    found = {}
    for name in names:
        for head in heads:
            words, synonyms, name_size = struct.unpack("<III", head[20:32])
            if name_size == len(name.encode()) and name.encode() in head[32:]:
                found[name] = (words, synonyms)
    return found, len(heads)


def test(tool, work):
    for program in ("xvfb-run", "xauth", "goldendict"):
        rc.check(shutil.which(program), f"{program} is missing: run scripts/install-deps")
    build = sd.maker(tool, work)
    dict_dir = os.path.join(work, "dictionaries")
    expected = {}
    for folder, stem, name, options in CASES:
        out = os.path.join(dict_dir, folder)
        build(out, stem, name, options)
        ifo = read_ifo(os.path.join(out, stem + ".ifo"))
        expected[name] = (int(ifo["wordcount"]), int(ifo.get("synwordcount", "0")))

    names = list(expected)
    lines, exited = gd.run_goldendict(work, dict_dir, names, INDEX_LINE, FULL_TEXT_LINE)
    output = "\n".join("  " + line for line in lines if line.strip())
    if exited is not None:
        output += f"\n  (GoldenDict ended by itself with exit status {exited})"
    said = {line.rstrip() for line in lines}
    turned_down = [line for line in lines if gd.rejected(line)]
    rc.check(not turned_down, "GoldenDict turned down some of the output:\n  " +
             "\n  ".join(turned_down) + f"\nall it said:\n{output}")
    missing = [n for n in names if INDEX_LINE + n not in said]
    rc.check(not missing, f"GoldenDict never indexed {missing}; it said:\n{output}")

    headers, count = index_headers(os.path.join(work, "home"), names)
    rc.check(count == len(names), f"GoldenDict wrote {count} StarDict indices, not {len(names)}")
    for name, counts in expected.items():
        rc.check(headers.get(name) == counts,
                 f"GoldenDict's index of {name!r} holds (words, synonyms) "
                 f"{headers.get(name)}, not {counts}; its indices: {headers}")
        print(f"ok: {INDEX_LINE}{name}, {counts[0]} words and {counts[1]} synonyms in its index")


if __name__ == "__main__":
    rc.main(test)
