#!/usr/bin/env python3
"""The Unicode DSL (--unicode --type dsl, in UTF-16LE and with --encoding utf-8, and packed with
--dictzip as .dsl.dz) loaded by GoldenDict under a virtual X server, as dsl_goldendict.py runs it:
no line turned down, and every heading indexed as one word. A .dsl.dz is first unpacked with
Debian's `dictzip -d`, which must give the bytes of the plain .dsl of the same build.

The word count is read from the header of the index file GoldenDict writes for each dictionary
(in its cache folder): the signature "DSLX", then, as little-endian 32-bit numbers, the article
count at byte 0x24 and the count of indexed words at 0x28. A heading whose round brackets were
read as an optional part would count twice (colo(u)r is both color and colour), a heading read as
article text not at all. The dictionary's name is in the header too, which tells the files apart.
The words themselves are in the zlib-compressed blocks of the file's word tree, each as its text
behind the first letter, then the characters before it (colo(u)r as "colo(u)r" and "", "#hash" as
"hash" and "#"): every heading must be there as written, its escapes read.

Usage: unicode_dsl_goldendict.py PATH-TO-dravik-cli
"""

import os
import shutil
import struct
import subprocess
import zlib

import dsl_goldendict as dg
import readers_common as rc
import unicode_fixtures as uf

# A heading with brackets of every kind and a leading blank, as <dt> markers give it.
DT_SOURCE = ("<html><body><dl>\r\n<dt> (colour) [koz] {x}</dt><dd>цвет</dd>\r\n"
             "<dt>\r\n  слово</dt><dd>значение; ещё</dd>\r\n</dl></body></html>\r\n")


def cases():
    for label, name, source, file_name, options, articles in uf.fixtures():
        headings = [h for h, _ in articles]
        yield (label + "-16", name + " 16", source, file_name, options, headings)
        yield (label + "-8", name + " 8", source, file_name, ["--encoding", "utf-8", *options],
               headings)
        yield (label + "-dz", name + " dz", source, file_name, ["--dictzip", *options], headings)
    yield ("dt", "Скобки", DT_SOURCE.encode(rc.CODEPAGE), "source.htm",
           ["--start=<dt>", "--end=</dt>"], ["(colour) [koz] {x}", "слово"])


def index_words(data):
    """Every word of an index file's word tree: the NUL-ended strings of its compressed blocks,
    each joined to the string after it (the characters before the word's first letter)."""
    words = set()
    for at in range(0x48, len(data) - 1):
        if data[at] != 0x78 or data[at + 1] not in (0x01, 0x5E, 0x9C, 0xDA):
            continue
        try:
            block = zlib.decompressobj().decompress(data[at:])
        except zlib.error:
            continue
        parts = block.split(b"\x00")
        for word, before in zip(parts, parts[1:]):
            words.add((before + word).decode("utf-8", "replace"))
    return words


def index_counts(home):
    """(article count, word count, words) of each DSL index GoldenDict wrote, by dictionary
    name."""
    found = {}
    for folder in (os.path.join(home, ".cache", "goldendict", "index"),
                   os.path.join(home, ".goldendict", "index")):
        if not os.path.isdir(folder):
            continue
        for entry in os.listdir(folder):
            with open(os.path.join(folder, entry), "rb") as f:
                data = f.read()
            if not data.startswith(b"DSLX") or len(data) < 0x48:
                continue
            articles, words = struct.unpack_from("<II", data, 0x24)
            (length,) = struct.unpack_from("<I", data, 0x44)
            name = data[0x48:0x48 + length].decode("utf-8", "replace")
            found[name] = (articles, words, index_words(data))
    return found


def test(cli, work):
    for tool in ("xvfb-run", "xauth", "goldendict", "dictzip"):
        rc.check(shutil.which(tool), f"{tool} is missing: run scripts/install-deps")
    dict_dir = os.path.join(work, "dictionaries")
    os.makedirs(dict_dir)
    headings = {}
    for label, name, source, file_name, options, wanted in cases():
        folder = os.path.join(work, label)
        os.makedirs(folder)
        src = os.path.join(folder, file_name)
        rc.write_source(src, source)
        packed = "--dictzip" in options
        plain = [o for o in options if o != "--dictzip"]
        out = rc.build(cli, src, "dsl", name, ["--unicode", *plain])
        with open(out, "rb") as f:
            bom = f.read(3)
        want = b"\xef\xbb\xbf" if "--encoding" in options else b"\xff\xfe"
        rc.check(bom.startswith(want), f"[{label}] the DSL begins with {bom!r}, not {want!r}")
        if packed:
            markers = [m + d for m, d in (("--start=", "<p><b>"), ("--end=", "</b>"))
                       if not any(o.startswith(m) for o in options)]
            run = subprocess.run([cli, "build", src, "--type", "dsl", "--name", name, "--unicode",
                                  *markers, *options], capture_output=True)
            rc.check(run.returncode == 0, f"[{label}] dravik-cli build --dictzip exited with "
                     f"{run.returncode}: {run.stderr.decode(errors='replace')}")
            unpacked = subprocess.run(["dictzip", "-d", "-c", out + ".dz"], capture_output=True)
            with open(out, "rb") as f:
                rc.check(unpacked.returncode == 0 and unpacked.stdout == f.read(),
                         f"[{label}] dictzip -d does not give the plain .dsl: "
                         f"{unpacked.stderr.decode(errors='replace')}")
            shutil.copy(out + ".dz", os.path.join(dict_dir, label + ".dsl.dz"))
        else:
            shutil.copy(out, os.path.join(dict_dir, label + ".dsl"))
        headings[name] = wanted

    lines, exited = dg.run_goldendict(work, dict_dir, list(headings))
    output = "\n".join("  " + line for line in lines if line.strip())
    if exited is not None:
        output += f"\n  (GoldenDict ended by itself with exit status {exited})"
    turned_down = [line for line in lines if dg.rejected(line)]
    rc.check(not turned_down, "GoldenDict turned down some of the output:\n  " +
             "\n  ".join(turned_down) + f"\nall it said:\n{output}")
    counts = index_counts(os.path.join(work, "home"))
    for name, wanted in headings.items():
        rc.check(name in counts, f"GoldenDict wrote no index for {name!r}; it said:\n{output}")
        articles, words, indexed = counts[name]
        rc.check((articles, words) == (len(wanted), len(wanted)),
                 f"GoldenDict indexed {words} words in {articles} articles of {name!r}, not "
                 f"{len(wanted)} headings")
        missing = [h for h in wanted if h not in indexed]
        rc.check(not missing, f"GoldenDict's index of {name!r} lacks the headings {missing}; it "
                 f"holds {sorted(w for w in indexed if w.isprintable() and w)}")
        print(f"ok: {name}: {len(wanted)} headings, each indexed once as written")


if __name__ == "__main__":
    rc.main(test)
