#!/usr/bin/env python3
"""MDict dictionaries read by PyGlossary, js-mdict and GoldenDict.

dravik-cli build --type mdict makes the fixtures of the edges that break builders: a blank
heading, a heading repeated 1,000 times, headings that differ only in case, accents, blanks or
punctuation, one article of 10 MB, 100,000 small articles, alternates as redirects; none of them
has pictures, so none may have a .mdd. mdict_fixture makes, through the writer, a dictionary
whose articles link to each other ("entry://HEADING") and show a picture of its .mdd.

    pyglossary  PyGlossary (Debian's) converts each CLI fixture to its tab file: every entry is
                there, and the texts are those of Dravik's Unicode table of the same source
                (the HTML's markup set aside); the redirects come back as alternates; the .mdd's
                picture comes out as a file of the same bytes.
    jsmdict     js-mdict 7.0.0 (scripts/install-deps) looks every heading of each fixture up:
                each repeat is found, each text equal to the table's (a record ends with the NUL
                the format gives it); a link's target is found, and the .mdd's resources.
    goldendict  GoldenDict (under Xvfb, as the other GoldenDict tests) indexes each dictionary
                under its title, and its index holds the build's count of entries; shown, the
                article with the picture has the picture of the .mdd in it (its red pixels on a
                screenshot), and a click on a link shows the article it leads to.

Usage: mdict_readers.py MODE PATH-TO-dravik-cli PATH-TO-mdict_fixture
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

import readers_common as rc

JS_MDICT_DIR = os.environ.get("DRAVIK_JS_MDICT_DIR", "/opt/dravik-readers/js-mdict")


def red_png(width, height):
    """A PNG of one red colour, which a screenshot tells from anything else GoldenDict shows."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    rows = b"".join(b"\0" + b"\xff\0\0" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


PICTURE = (60, 40)
PNG = red_png(*PICTURE)

# name, articles [(heading, text)], options
REPEATS = 1000
CLI_CASES = [
    ("edges", "Проба краёв MDict",
     [("", " пустой заголовок")] +
     [("Повтор", f" раз {n}") for n in range(REPEATS)] +
     [("Кот", " с большой"), ("кот", " с малой"), ("КОТ", " прописными"),
      ("&#233;cole", " с ударением"), ("ecole", " без"), ("Ecole", " с большой без"),
      ("a b", " с пробелом"), ("ab", " слитно"), ("a-b", " через дефис"), ("a.b", " с точкой"),
      ("Щука", " рыба<br>хищная &amp; <i>пресноводная</i> \\ с\\n косой чертой")], []),
    ("large", "Проба большой статьи", [("Огромная", " " + "слово " * (10 * 1024 * 1024 // 6)),
                                       ("Малая", " текст")], []),
    ("many", "Проба ста тысяч статей",
     [(f"слово{n:06d}", f" значение {n}") for n in range(100000)], []),
    ("alternates", "Проба вариантов", [("colour, color", " цвет"), ("Ёлка, или Ель", " дерево"),
                                       ("colour", " второе значение")],
     ["--alternates", "--merge-duplicates"]),
]

# The writer's fixture: links and a picture.
LINKED_TITLE = "Проба ссылок MDict"
LINKED = [
    ("Кот", '<b>кот</b> — см. <a href="entry://Кошка">Кошка</a>'),
    ("Кошка", 'животное <img src="img/dot.png">'),
    ("Пёс", 'см. <a href="entry://Кот">кот</a>'),
]


def make_source(folder, articles):
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "source.htm")
    rc.write_source(path, rc.html_source(articles))
    return path


def build_cli(cli, folder, name, articles, options):
    """Builds the MDict and the Unicode table of one source: (mdx path, table rows, report)."""
    src = make_source(folder, articles)
    cmd = [cli, "build", src, "--type", "mdict", "--name", name, "--start=<p><b>",
           "--end=</b>", *options]
    run = subprocess.run(cmd, capture_output=True)
    rc.check(run.returncode == 0, f"dravik-cli build --type mdict exited with {run.returncode}: "
             f"{run.stderr.decode(errors='replace')}")
    mdx = os.path.join(folder, "source.mdx")
    rc.check(os.path.isfile(mdx), f"dravik-cli build wrote no {mdx}")
    rc.check(not os.path.exists(os.path.join(folder, "source.mdd")),
             "a source without pictures got a .mdd")
    report = run.stdout.decode()
    table = subprocess.run([cli, "build", src, "--type", "table", "--unicode", "--name", name,
                            "--start=<p><b>", "--end=</b>"], capture_output=True)
    rc.check(table.returncode == 0, f"the Unicode table failed: {table.stderr.decode()}")
    with open(os.path.join(folder, "source.txt"), encoding="utf-8") as f:
        rows = [line.rstrip("\r").split("\t", 1) for line in f.read().split("\n") if line]
    return mdx, rows, report


def entries_of(report):
    m = re.search(r"Записей в словаре MDict: (\d+)", report)
    rc.check(m, f"the report names no count of entries:\n{report}")
    return int(m.group(1))


def plain(html_text):
    """The text of an article's HTML as the table writes it: its markup set aside, <br> a line
    end, escaped as the table escapes."""
    text = html_text.rstrip("\0")
    text = text.replace("<br>", "\n")
    text = re.sub(r"</?(b|i|u|sub|sup)>", "", text)
    text = html.unescape(text)
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def tab_unescape(text):
    """A text of PyGlossary's tab file as it was: its \\, \\n and \\t undone."""
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), text)


def build_linked(fixture, folder):
    os.makedirs(folder, exist_ok=True)
    source = os.path.join(folder, "linked.txt")
    with open(source, "w", encoding="utf-8") as f:
        f.write("".join(f"{h}\t{t}\n" for h, t in LINKED))
    png = os.path.join(folder, "dot.png")
    with open(png, "wb") as f:
        f.write(PNG)
    run = subprocess.run([fixture, source, folder, "linked", LINKED_TITLE,
                          "--resource", "img/dot.png", png], capture_output=True)
    rc.check(run.returncode == 0, f"mdict_fixture failed: {run.stderr.decode()}")
    return os.path.join(folder, "linked.mdx"), os.path.join(folder, "linked.mdd")


def test_pyglossary(cli, fixture, work):
    rc.check(shutil.which("pyglossary"), "pyglossary is missing: run scripts/install-deps")
    os.makedirs(os.path.join(work, "home"))

    def convert(mdx):
        out = mdx + ".tab"
        run = subprocess.run(["pyglossary", mdx, out, "--read-format=OctopusMdict",
                              "--write-format=Tabfile", "--no-progress-bar"],
                             capture_output=True, env=rc.tool_env(os.path.join(work, "home")))
        rc.check(run.returncode == 0 and os.path.isfile(out),
                 f"PyGlossary could not read {mdx}: {run.stderr.decode(errors='replace')}")
        with open(out, encoding="utf-8") as f:
            lines = [line for line in f.read().split("\n") if line and not line.startswith("##")]
        return [line.split("\t", 1) for line in lines], os.path.dirname(out)

    for label, name, articles, options in CLI_CASES:
        mdx, rows, report = build_cli(cli, os.path.join(work, label), name, articles, options)
        read, _ = convert(mdx)
        if label == "alternates":
            words = {r[0]: plain(tab_unescape(r[1])) for r in read}
            rc.check(words.get("colour|color") == "цвет<hr>второе значение",
                     f"PyGlossary read {words}")
            rc.check(words.get("Ёлка|Ель") == "дерево", f"PyGlossary read {words}")
            print(f"ok: PyGlossary read {label}: redirects as alternates")
            continue
        rc.check(len(read) == entries_of(report),
                 f"PyGlossary read {len(read)} entries of {label}, the build wrote "
                 f"{entries_of(report)}")
        got = sorted((h, plain(tab_unescape(t))) for h, t in read)
        want = sorted((h, t) for h, t in rows)
        rc.check(got == want, f"PyGlossary's texts of {label} are not the table's: "
                 f"{[g for g, w in zip(got, want) if g != w][:3]}")
        print(f"ok: PyGlossary read every one of the {len(read)} entries of {label}")

    mdx, _ = build_linked(fixture, os.path.join(work, "linked"))
    read, folder = convert(mdx)
    rc.check(len(read) == len(LINKED), f"PyGlossary read {read}")
    data = os.path.join(folder, "linked.mdx.tab_res", "img", "dot.png")
    rc.check(os.path.isfile(data), f"PyGlossary wrote no picture {data}: "
             f"{sorted(os.listdir(folder))}")
    with open(data, "rb") as f:
        rc.check(f.read() == PNG, "the picture from the .mdd is not the one given")
    print("ok: PyGlossary read the linked dictionary and its picture from the .mdd")


def lookup(work, mdx, words, mdd=None, resources=(), every=()):
    rc.check(shutil.which("node"), "node is missing: run scripts/install-deps")
    rc.check(os.path.isdir(os.path.join(JS_MDICT_DIR, "node_modules", "js-mdict")),
             f"js-mdict is missing in {JS_MDICT_DIR}: run scripts/install-deps")
    request = os.path.join(work, "request.json")
    with open(request, "w", encoding="utf-8") as f:
        json.dump({"mdx": mdx, "words": words, "all": list(every), "mdd": mdd,
                   "resources": list(resources)}, f)
    run = subprocess.run(["node", os.path.join(os.path.dirname(__file__), "mdict_lookup.mjs"),
                          JS_MDICT_DIR, request], capture_output=True)
    rc.check(run.returncode == 0, f"js-mdict could not read {mdx}: "
             f"{run.stderr.decode(errors='replace')}")
    return json.loads(run.stdout)


def test_jsmdict(cli, fixture, work):
    for label, name, articles, options in CLI_CASES:
        mdx, rows, report = build_cli(cli, os.path.join(work, label), name, articles, options)
        want = {}
        for h, t in rows:
            want.setdefault(h, []).append(t)
        if label == "alternates":
            got = lookup(work, mdx, [], every=["colour", "color", "Ёлка", "Ель"])
            rc.check(got["found"]["color"] == ["@@@LINK=colour\0"], f"js-mdict: {got}")
            rc.check(got["found"]["Ель"] == ["@@@LINK=Ёлка\0"], f"js-mdict: {got}")
            rc.check([plain(t) for t in got["found"]["colour"]] == ["цвет<hr>второе значение"],
                     f"js-mdict: {got}")
            print(f"ok: js-mdict found the redirects of {label}")
            continue
        repeated = [h for h, texts in want.items() if len(texts) > 1]
        got = lookup(work, mdx, sorted(want), every=repeated)
        rc.check(got["keys"] == entries_of(report),
                 f"js-mdict listed {got['keys']} keys of {label}, the build wrote "
                 f"{entries_of(report)}")
        for heading, texts in want.items():
            first = got["first"][heading]
            rc.check(first is not None, f"js-mdict looked {heading!r} of {label} up in vain")
            found = [plain(t) for t in got["found"][heading]] if len(texts) > 1 else [plain(first)]
            rc.check(sorted(found) == sorted(texts),
                     f"js-mdict found {found[:3]} under {heading!r} of {label}, not {texts[:3]}"[:2000])
        print(f"ok: js-mdict looked up all {len(want)} headings of {label}")

    mdx, mdd = build_linked(fixture, os.path.join(work, "linked"))
    got = lookup(work, mdx, [h for h, _ in LINKED], mdd, ["img/dot.png", "\\img\\dot.png"])
    for heading, text in LINKED:
        rc.check(got["first"][heading] == text + "\0", f"js-mdict: {heading}: {got['first']}")
        for target in re.findall(r'href="entry://([^"]+)"', text):
            rc.check(got["first"].get(target), f"the link to {target!r} leads nowhere")
    import base64
    for name in ("img/dot.png", "\\img\\dot.png"):
        rc.check(got["resources"][name] and base64.b64decode(got["resources"][name]) == PNG,
                 f"js-mdict found no picture {name!r} in the .mdd: {got['resources']}")
    print("ok: js-mdict followed the links and found the picture in the .mdd")


def test_goldendict(cli, fixture, work):
    import dsl_goldendict as gd
    for program in ("xvfb-run", "xauth", "goldendict"):
        rc.check(shutil.which(program), f"{program} is missing: run scripts/install-deps")
    dict_dir = os.path.join(work, "dictionaries")
    expected = {}
    for label, name, articles, options in CLI_CASES:
        folder = os.path.join(dict_dir, label)
        _, _, report = build_cli(cli, folder, name, articles, options)
        os.remove(os.path.join(folder, "source.htm"))
        os.remove(os.path.join(folder, "source.txt"))
        os.rename(os.path.join(folder, "source.mdx"), os.path.join(folder, label + ".mdx"))
        expected[name] = entries_of(report)
    build_linked(fixture, os.path.join(dict_dir, "linked"))
    expected[LINKED_TITLE] = len(LINKED)
    names = list(expected)
    index_line = "MDict: Building the index for dictionary: "
    full_text_line = "MDict: Building the full-text index for dictionary: "
    # GoldenDict names the file in the first line and the title in the second.
    lines, exited = gd.run_goldendict(work, dict_dir, names, full_text_line, full_text_line)
    output = "\n".join("  " + line for line in lines if line.strip())
    if exited is not None:
        output += f"\n  (GoldenDict ended by itself with exit status {exited})"
    said = {line.rstrip() for line in lines}
    turned_down = [line for line in lines if gd.rejected(line) or "Invalid mdd" in line]
    rc.check(not turned_down, "GoldenDict turned down some of the output:\n  " +
             "\n  ".join(turned_down) + f"\nall it said:\n{output}")
    missing = [n for n in names if full_text_line + n not in said]
    rc.check(not missing, f"GoldenDict never indexed {missing}; it said:\n{output}")
    rc.check(sum(line.startswith(index_line) for line in said) == len(names),
             f"GoldenDict did not index every file:\n{output}")
    # Its index of a dictionary: "MDIC", three versions, then the count of articles and of words
    # (both the entries of the .mdx), ... and, after the header, the title's size and the title.
    folder = os.path.join(work, "home", ".cache", "goldendict", "index")
    found = {}
    for entry in sorted(os.listdir(folder)):
        with open(os.path.join(folder, entry), "rb") as f:
            head = f.read(4096)
        if head[:4] != b"MDIC":
            continue
        articles, words = struct.unpack("<II", head[16:24])
        for name in names:
            encoded = name.encode()
            if struct.pack("<I", len(encoded)) + encoded in head:
                found[name] = (articles, words)
    for name, count in expected.items():
        rc.check(found.get(name) == (count, count),
                 f"GoldenDict's index of {name!r} holds (articles, words) {found.get(name)}, "
                 f"not {(count, count)}; its indices: {found}")
        print(f"ok: GoldenDict indexed {name}, {count} entries in its index")

    # The article with the picture, shown: its red pixels are the .mdd's picture.
    red = shown_red_pixels(work, "Кошка")
    rc.check(red >= PICTURE[0] * PICTURE[1],
             f"GoldenDict showed {red} red pixels of the article with the picture, not the "
             f"{PICTURE[0] * PICTURE[1]} of the picture in the .mdd")
    print(f"ok: GoldenDict showed the picture of the .mdd ({red} red pixels)")
    # "Кот" links to "Кошка": a click on the link shows that article, the picture with it.
    red = shown_red_pixels(work, "Кот", click=True)
    rc.check(red >= PICTURE[0] * PICTURE[1],
             f"a click on the link of the article Кот showed {red} red pixels, not the article "
             "Кошка with its picture")
    print("ok: GoldenDict followed the link entry://Кошка to its article")


# Run inside xvfb-run as `python3 -c SHOW WORD SHOT NEEDED [click]`: GoldenDict shows WORD; a
# screenshot SHOT is taken every half second until it holds NEEDED red pixels or 20 s are over.
# With "click", the first link of the article (its blue pixels in the article's pane) is clicked
# as soon as it is shown, and the red pixels are then those of the article it leads to. Prints
# the last count of red pixels.
SHOW = r"""
import subprocess, sys, time
word, shot, needed, click = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:] == ["click"]
gd = subprocess.Popen(["goldendict", word], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

def pixels():
    subprocess.run(["import", "-window", "root", shot], stderr=subprocess.DEVNULL, check=True)
    raw = subprocess.run(["convert", shot, "-depth", "8", "rgb:-"], capture_output=True).stdout
    return raw

red = 0
try:
    for _ in range(40):
        time.sleep(0.5)
        try:
            raw = pixels()
        except subprocess.CalledProcessError:
            continue
        width = 1024
        if click:
            # The article's pane: left of the list of dictionaries, below the tool bar.
            blue = [(i // 3 % width, i // 3 // width) for i in range(0, len(raw) - 2, 3)
                    if raw[i] < 60 and raw[i + 2] > 180 and raw[i + 1] < 160]
            blue = [(x, y) for x, y in blue if 120 < y < 560 and x < 440]
            if blue:
                x = sum(p[0] for p in blue) // len(blue)
                y = sum(p[1] for p in blue) // len(blue)
                subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])
                click = False
            continue
        red = sum(1 for i in range(0, len(raw) - 2, 3)
                  if raw[i] == 255 and raw[i + 1] == 0 and raw[i + 2] == 0)
        if red >= needed:
            break
finally:
    gd.kill()
    gd.wait()
print(red)
"""


def shown_red_pixels(work, word, click=False):
    import dsl_goldendict as gd
    for program in ("import", "convert", "xdotool"):
        rc.check(shutil.which(program), f"{program} is missing: run scripts/install-deps")
    env = rc.tool_env(os.path.join(work, "home"))
    env.update(XDG_RUNTIME_DIR=os.path.join(work, "runtime"), TMPDIR=os.path.join(work, "tmp"))
    shot = os.path.join(work, "shown.png")
    proc = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1024x700x24", sys.executable,
                             "-c", SHOW, word, shot, str(PICTURE[0] * PICTURE[1])] +
                            (["click"] if click else []),
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, env=env, start_new_session=True)
    try:
        out, _ = proc.communicate(timeout=90)
    except subprocess.TimeoutExpired:
        gd.end_group(proc.pid, proc)
        raise rc.Rejected("GoldenDict did not show the article within 90 s")
    gd.end_group(proc.pid, proc)
    text = out.decode().strip().splitlines()
    return int(text[-1]) if text and text[-1].isdigit() else 0


def main():
    modes = {"pyglossary": test_pyglossary, "jsmdict": test_jsmdict, "goldendict": test_goldendict}
    if len(sys.argv) != 4 or sys.argv[1] not in modes:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    cli, fixture = os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    with tempfile.TemporaryDirectory(prefix="dravik-readers-") as work:
        try:
            modes[sys.argv[1]](cli, fixture, work)
        except rc.Rejected as e:
            print(f"FAIL mdict_readers {sys.argv[1]}: {e}", file=sys.stderr)
            sys.exit(1)
        except Exception:
            traceback.print_exc()
            print(f"FAIL mdict_readers {sys.argv[1]}: the test itself broke", file=sys.stderr)
            sys.exit(1)
    print(f"PASS mdict_readers {sys.argv[1]}")


if __name__ == "__main__":
    main()
