#!/usr/bin/env python3
"""Pictures carried with the dictionary, shown by GoldenDict: StarDict, DSL and MDict; js-mdict
finds the MDict's picture in its .mdd.

Each dictionary is built by dravik-cli from a source whose article refers to a picture beside it
by a path no reader could take as it stands (a Cyrillic folder and file name with a blank,
upper-case ending, percent-encoded), to a picture given as a data: URL, and to a sound that is
not there. The files and references are checked directly first (sdcv does not read res/):

    StarDict  NAME.stardict/res/ holds the picture under a portable name, the article's HTML
              has <img src="THAT NAME">; the check counts the missing sound;
    DSL       NAME.dsl.files.zip beside the .dsl (or the .dsl.dz) holds it, the card has
              [s]THAT NAME[/s];
    MDict     NAME.mdd beside NAME.mdx, its key "\\THAT NAME", the article <img src="THAT NAME">;
              js-mdict (scripts/install-deps) looks the article up and finds the picture's
              bytes in the .mdd under "\\THAT NAME" and "THAT NAME".

Then GoldenDict (under Xvfb, as the other GoldenDict tests run it) indexes the dictionary and is
started on the article's word: the picture, a large block of one red, shows on a screenshot.

Usage: media_readers.py PATH-TO-dravik-cli
"""

import base64
import gzip
import os
import re
import shutil
import subprocess
import zipfile
import zlib

import dsl_goldendict as gd
import mdict_readers as mr
import readers_common as rc

PORTABLE = re.compile(r"^[a-z0-9_.-]+$")
FOLDER = "Картинки"
FILE = "Красный Квадрат.PNG"
REFERENCE = "%D0%9A%D0%B0%D1%80%D1%82%D0%B8%D0%BD%D0%BA%D0%B8/%D0%9A%D1%80%D0%B0%D1%81%D0%BD%D1%8B%D0%B9%20%D0%9A%D0%B2%D0%B0%D0%B4%D1%80%D0%B0%D1%82.PNG"
DOT = base64.b64encode(mr.red_png(2, 2)).decode()

# label, the dictionary's name, the word of the article with the picture, build options, the
# lines GoldenDict says when it indexes a dictionary of the format
CASES = [
    ("stardict", "Картинки StarDict", "Мак", ["--type", "stardict"],
     "Stardict: Building the index for dictionary: ",
     "Stardict: Building the full-text index for dictionary: "),
    ("dsl", "Картинки DSL", "Роза", ["--unicode", "--type", "dsl"],
     gd.INDEX_LINE, gd.FULL_TEXT_LINE),
    # Packed: GoldenDict looks for NAME.dsl.files.zip beside NAME.dsl.dz too.
    ("dsl-dz", "Картинки DSL dz", "Лилия", ["--unicode", "--type", "dsl", "--dictzip"],
     gd.INDEX_LINE, gd.FULL_TEXT_LINE),
    # (GoldenDict names an MDict's file in its first line, its title only in the second.)
    ("mdict", "Картинки MDict", "Клюква", ["--type", "mdict"],
     "MDict: Building the full-text index for dictionary: ",
     "MDict: Building the full-text index for dictionary: "),
]


def build(cli, folder, name, word, options):
    os.makedirs(os.path.join(folder, FOLDER))
    with open(os.path.join(folder, FOLDER, FILE), "wb") as f:
        f.write(mr.PNG)
    source = rc.html_source([
        (word, f' красный <img src="{REFERENCE}" alt="квадрат"> цвет'),
        ("Точка", f' <img src="data:image/png;base64,{DOT}"> и звук <audio src="нет.wav"></audio>'),
    ])
    src = os.path.join(folder, "source.htm")
    rc.write_source(src, source)
    run = subprocess.run([cli, "build", src, "--name", name, "--start=<p><b>", "--end=</b>",
                          *options], capture_output=True)
    rc.check(run.returncode == 0, f"dravik-cli build {options} exited with {run.returncode}: "
             f"{run.stderr.decode(errors='replace')}")
    report = run.stdout.decode()
    rc.check("Файлов, на которые ссылаются статьи, но которых нет: 1, например «нет.wav»"
             in report, f"the check does not name the missing sound:\n{report}")
    return report


def carried(names, what):
    """The picture's name among the two carried files (the other is the data: URL's)."""
    rc.check(len(names) == 2, f"{what} holds {names}, not the picture and the dot")
    for n in names:
        rc.check(PORTABLE.match(n), f"{what}: the name {n!r} is not portable")
    pictures = [n for n in names if not n.startswith("data--")]
    rc.check(len(pictures) == 1 and pictures[0].endswith(".png"),
             f"{what}: no name made of the picture's own among {names}")
    return pictures[0]


def zlib_blocks(data):
    out = b""
    for at in range(len(data) - 1):
        if data[at] == 0x78 and data[at + 1] in (0x01, 0x5E, 0x9C, 0xDA):
            try:
                out += zlib.decompressobj().decompress(data[at:])
            except zlib.error:
                pass
    return out


def check_stardict(folder):
    book = os.path.join(folder, "source.stardict")
    res = os.path.join(book, "res")
    rc.check(os.path.isdir(res), "StarDict: no res/ beside the .ifo")
    name = carried(sorted(os.listdir(res)), "res/")
    with open(os.path.join(res, name), "rb") as f:
        rc.check(f.read() == mr.PNG, "StarDict: res/ holds other bytes than the picture")
    dz = os.path.join(book, "source.dict.dz")
    with (gzip.open(dz) if os.path.exists(dz) else open(os.path.join(book, "source.dict"), "rb")) as f:
        text = f.read().decode()
    rc.check(f'<img src="{name}"' in text, f"StarDict: no <img src=\"{name}\"> in {text!r}")
    return name


def check_dsl(folder):
    zpath = os.path.join(folder, "source.dsl.files.zip")
    rc.check(os.path.isfile(zpath), "DSL: no source.dsl.files.zip beside the .dsl")
    with zipfile.ZipFile(zpath) as z:
        rc.check(z.testzip() is None, "DSL: a bad entry in the zip")
        name = carried(sorted(z.namelist()), "the zip")
        rc.check(z.read(name) == mr.PNG, "DSL: the zip holds other bytes than the picture")
    dz = os.path.join(folder, "source.dsl.dz")
    with (gzip.open(dz) if os.path.exists(dz) else open(os.path.join(folder, "source.dsl"), "rb")) as f:
        text = f.read().decode("utf-16")
    rc.check(f"[s]{name}[/s]" in text, f"DSL: no [s]{name}[/s] in {text!r}")
    return name


def check_mdict(folder):
    mdd = os.path.join(folder, "source.mdd")
    rc.check(os.path.isfile(mdd), "MDict: no source.mdd beside the .mdx")
    with open(mdd, "rb") as f:
        keys = zlib_blocks(f.read())
    with open(os.path.join(folder, "source.mdx"), "rb") as f:
        text = zlib_blocks(f.read()).decode("utf-8", "replace")
    names = re.findall(r'<img src="([^"]*)"', text)
    name = carried(sorted(set(names)), "the articles' pictures")
    rc.check(("\\" + name).encode("utf-16-le") in keys, f"MDict: no key \\{name} in the .mdd")
    word = [c for c in CASES if c[0] == "mdict"][0][2]
    got = mr.lookup(os.path.dirname(folder), os.path.join(folder, "source.mdx"), [word], mdd, [name, "\\" + name])
    rc.check(f'<img src="{name}"' in (got["first"][word] or ""),
             f"js-mdict: the article {word} holds no picture {name}: {got['first']}")
    for key in (name, "\\" + name):
        found = got["resources"].get(key)
        rc.check(found and base64.b64decode(found) == mr.PNG,
                 f"js-mdict found no picture {key!r} in the .mdd: {got['resources']}")
    print(f"ok: js-mdict found the article's picture {name} in the .mdd")
    return name


CHECKS = {"stardict": check_stardict, "dsl": check_dsl, "dsl-dz": check_dsl, "mdict": check_mdict}


def test(cli, work):
    for program in ("xvfb-run", "xauth", "goldendict", "import", "convert"):
        rc.check(shutil.which(program), f"{program} is missing: run scripts/install-deps")
    for label, name, word, options, index_line, full_text_line in CASES:
        folder = os.path.join(work, label, "dictionary")
        build(cli, folder, name, word, options)
        picture = CHECKS[label](folder)
        print(f"ok: {label}: the picture carried as {picture}, the article refers to it")
        # GoldenDict reads the dictionary's folder: the source and its pictures are taken away
        # so that only what the build wrote is there.
        os.remove(os.path.join(folder, "source.htm"))
        shutil.rmtree(os.path.join(folder, FOLDER))
        home = os.path.join(work, label)
        lines, exited = gd.run_goldendict(home, folder, [name], index_line, full_text_line)
        said = {line.rstrip() for line in lines}
        output = "\n".join("  " + line for line in lines if line.strip())
        rc.check(index_line + name in said and full_text_line + name in said,
                 f"GoldenDict never indexed {name}; it said:\n{output}")
        turned_down = [line for line in lines if gd.rejected(line) or "Invalid mdd" in line]
        rc.check(not turned_down, f"GoldenDict turned down some of {name}:\n{output}")
        red = mr.shown_red_pixels(home, word)
        need = mr.PICTURE[0] * mr.PICTURE[1]
        rc.check(red >= need, f"{label}: GoldenDict showed {red} red pixels of the article "
                 f"{word}, not the {need} of its picture")
        print(f"ok: {label}: GoldenDict showed the picture ({red} red pixels)")


if __name__ == "__main__":
    rc.main(test)
