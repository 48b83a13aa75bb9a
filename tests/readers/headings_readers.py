#!/usr/bin/env python3
"""Headings that are the words themselves, and headings each reader takes, with the readers.

Modes:
  sdcv        a glossary whose markers end inside tags (<dt id="term-" ... <a class="headerlink")
              built as StarDict: sdcv finds every term by the term itself, its article without the
              rest of the tag; with --alternates a short heading is found under each of its
              names, a run-on heading of more than 100 characters only whole; a heading over 255
              bytes is cut, and the check names it.
  goldendict  the Unicode DSL (.dsl and .dsl.dz) and the MDict of headings of 256 and 257
              characters (Latin, Cyrillic): GoldenDict skips ("Skipped too long headword")
              exactly the headings that the check of each build counts and names.
  dictd       a dictd database of headings at and past the length its answer line holds: dict
              reads the one the check leaves alone, and the check names the other, which dict
              does not read as its heading and text.

Usage: headings_readers.py MODE PATH-TO-dravik-cli
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import traceback

import readers_common as rc

GLOSSARY = (
    "<html><head><title>Glossary</title></head><body><dl class=\"glossary\">\r\n"
    "<dt id=\"term-abstract-base-class\">abstract base class<a class=\"headerlink\" "
    "href=\"#term-abstract-base-class\" title=\"Permalink to this term\">¶</a></dt>"
    "<dd><p>Abstract base classes complement <em>duck-typing</em>.</p></dd>\r\n"
    "<dt id=\"term-argument\">argument<a class=\"headerlink\" href=\"#term-argument\" "
    "title=\"Permalink to this term\">¶</a></dt>\r\n<dd><p>A value passed to a function.</p>"
    "</dd>\r\n"
    "<dt id=\"term-BDFL\">BDFL<a class=\"headerlink\" href=\"#term-BDFL\" "
    "title=\"Permalink to this term\">¶</a></dt><dd><p>Benevolent Dictator For Life.</p></dd>\r\n"
    "</dl></body></html>\r\n")
GLOSSARY_TERMS = [("abstract base class", "Abstract base classes complement duck-typing."),
                  ("argument", "A value passed to a function."),
                  ("BDFL", "Benevolent Dictator For Life.")]
GLOSSARY_MARKERS = ["--start=<dt id=\"term-", "--end=<a class=\"headerlink\""]

# A run-on heading: a sentence of more than 100 characters, whose commas part no names.
RUN_ON = ("hacker, n. originally, someone who makes furniture with an axe, then a person who "
          "enjoys exploring the details of programmable systems")
CUT = "ж" * 130  # 260 bytes: StarDict cuts it to 255


def run_build(cli, src, out_type, name, options):
    run = subprocess.run([cli, "build", src, "--type", out_type, "--name", name, *options],
                         capture_output=True)
    rc.check(run.returncode == 0, f"dravik-cli build --type {out_type} exited with "
             f"{run.returncode}: {run.stderr.decode(errors='replace')}")
    return run.stdout.decode("utf-8")


def write(folder, name, text, encoding=rc.CODEPAGE):
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(text.encode(encoding))
    return path


def test_sdcv(cli, work):
    import stardict_sdcv as sd
    rc.check(shutil.which("sdcv"), "sdcv is missing: run scripts/install-deps")
    src = write(os.path.join(work, "glossary"), "glossary.htm", GLOSSARY)
    run_build(cli, src, "stardict", "Glossary", GLOSSARY_MARKERS)
    data = os.path.join(work, "glossary", "glossary.stardict")
    for term, text in GLOSSARY_TERMS:
        found = sd.lookup(data, work, term)
        rc.check([w for w, _ in found] == [term], f"sdcv finds {found} for {term!r}")
        shown = sd.shown_text(found[0][1])
        rc.check(shown == text, f"sdcv shows {shown!r} for {term!r}, not {text!r}")
    print(f"ok: sdcv finds the {len(GLOSSARY_TERMS)} terms of the glossary by the terms")

    articles = [("colour, color", " цвет"), (RUN_ON, " хакер"), (CUT, " длинный")]
    src = write(os.path.join(work, "alternates"), "alternates.htm", rc.html_source(articles))
    report = run_build(cli, src, "stardict", "Alternates",
                       ["--start=<p><b>", "--end=</b>", "--alternates"])
    data = os.path.join(work, "alternates", "alternates.stardict")
    for word, heading in (("colour", "colour"), ("color", "colour"), (RUN_ON, RUN_ON)):
        found = sd.lookup(data, work, word)
        rc.check([w for w, _ in found] == [heading], f"sdcv finds {found} for {word!r}")
    for fragment in ("hacker", "n. originally", "someone who makes furniture with an axe"):
        found = sd.lookup(data, work, fragment)
        rc.check(found == [], f"sdcv finds {found} for the fragment {fragment!r}")
    cut = CUT.encode()[:255].decode("utf-8", "ignore")
    found = sd.lookup(data, work, cut)
    rc.check([w for w, _ in found] == [cut], f"sdcv finds {found} for the cut heading")
    line = f"Заголовков укорочено до 255 байт: 1, например: «{'ж' * 30}…»"
    rc.check(line in report.splitlines(), f"the check lacks {line!r}:\n{report}")
    print("ok: sdcv finds a short heading under each name, a run-on one only whole, "
          "and the cut one as the check names it")


def long_headings(letter):
    return [letter * 256, letter * 257, letter * 300 + " x"]


def named(heading):
    return "«" + heading[:60 if heading.isascii() else 30] + "…»"


def test_goldendict(cli, work):
    import dsl_goldendict as gd
    for tool in ("xvfb-run", "xauth", "goldendict"):
        rc.check(shutil.which(tool), f"{tool} is missing: run scripts/install-deps")
    dict_dir = os.path.join(work, "dictionaries")
    os.makedirs(dict_dir)
    cases = [("dsl", "Длинные DSL", "a", ["--unicode"], ".dsl"),
             ("dslz", "Длинные DSL dz", "ж", ["--unicode", "--dictzip"], ".dsl.dz"),
             ("mdict", "Длинные MDict", "b", [], ".mdx")]
    long_said = []
    for label, name, letter, options, ending in cases:
        headings = long_headings(letter)
        articles = [("слово", " текст")] + [(h, " статья") for h in headings]
        folder = os.path.join(work, label)
        src = write(folder, "source.htm", rc.html_source(articles))
        out_type = "mdict" if label == "mdict" else "dsl"
        report = run_build(cli, src, out_type, name, ["--start=<p><b>", "--end=</b>", *options])
        line = ("Заголовков длиннее 256 знаков (GoldenDict их пропускает): 2, например: " +
                ", ".join(named(h) for h in headings[1:]))
        rc.check(line in report.splitlines(), f"[{label}] the check lacks {line!r}:\n{report}")
        long_said += headings[1:]
        shutil.copy(os.path.join(folder, "source" + ending), os.path.join(dict_dir,
                                                                        label + ending))
    names = [name for _, name, _, _, _ in cases]
    # The DSL files first: GoldenDict's log does not say which file a skipped heading is of.
    mdx = os.path.join(dict_dir, "mdict.mdx")
    os.rename(mdx, os.path.join(work, "mdict.mdx"))
    lines, _ = gd.run_goldendict(work, dict_dir, names[:2])
    skipped = [m.group(1) for line in lines
               for m in [re.search(r'Skipped too long headword: "([^"]*)', line)] if m]
    rc.check(len(skipped) == 2 * 2,
             f"GoldenDict skipped {len(skipped)} headings of the DSL files, not 4:\n" +
             "\n".join(lines))
    for word in skipped:
        rc.check(any(h.startswith(word[:200]) for h in long_said),
                 f"GoldenDict skipped {word[:80]!r}, which the check did not name")
    print("ok: GoldenDict skips in the .dsl and the .dsl.dz the headings the check names")

    # The MDict alone, in a GoldenDict of its own.
    md_work = os.path.join(work, "md")
    md_dir = os.path.join(md_work, "dictionaries")
    os.makedirs(md_dir)
    os.rename(os.path.join(work, "mdict.mdx"), os.path.join(md_dir, "mdict.mdx"))
    line = "MDict: Building the full-text index for dictionary: "
    lines, _ = gd.run_goldendict(md_work, md_dir, [names[2]], line, line)
    skipped = [m.group(1) for line in lines
               for m in [re.search(r'Skipped too long headword: "([^"]*)', line)] if m]
    rc.check(len(skipped) == 2 and all(w.startswith("b" * 200) for w in skipped),
             f"GoldenDict skipped {skipped} of the MDict, not the two the check names:\n" +
             "\n".join(lines))
    print("ok: GoldenDict skips in the .mdx the headings the check names")


def test_dictd(cli, work):
    import dictd_dict as dd
    for tool in ("dictd", "dict"):
        rc.check(shutil.which(tool), f"{tool} is missing: run scripts/install-deps")
    name = "Длинные"
    stem = "long"
    most = 2047 - 10 - len(stem) - len(name.encode())
    taken, past = "a" * most, "b" * (most + 1)
    folder = os.path.join(work, "dictd")
    src = write(folder, stem + ".htm", rc.html_source([(taken, " первый"), (past, " второй")]))
    report = run_build(cli, src, "dictd", name, ["--start=<p><b>", "--end=</b>"])
    line = (f"Заголовков длиннее {most} байт (dict их не читает): 1, например: " + named(past))
    rc.check(line in report.splitlines(), f"the check lacks {line!r}:\n{report}")
    out = os.path.join(folder, stem + ".dictd")
    port = dd.free_port()
    env = rc.tool_env(work)
    server = dd.start_dictd(work, [(stem, out, stem)], port)
    try:
        got = dd.definitions(port, stem, taken, env)
        rc.check(got == [f"{taken}\nпервый"], f"dict reads {str(got)[:200]} for the heading of "
                 f"{most} bytes")
        try:
            got = dd.definitions(port, stem, past, env)
        except rc.Rejected:
            got = []
        rc.check(got != [f"{past}\nвторой"], "dict reads the heading the check names as too long:"
                 " the limit is not dict's")
    finally:
        server.terminate()
        server.wait(timeout=30)
    print(f"ok: dict reads a heading of {most} bytes, not one of {most + 1}, as the check says")


def main():
    modes = {"sdcv": test_sdcv, "goldendict": test_goldendict, "dictd": test_dictd}
    if len(sys.argv) != 3 or sys.argv[1] not in modes or not os.access(sys.argv[2], os.X_OK):
        print(f"usage: {sys.argv[0]} {'|'.join(modes)} PATH-TO-dravik-cli", file=sys.stderr)
        sys.exit(2)
    cli = os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory(prefix="dravik-readers-") as work:
        try:
            modes[sys.argv[1]](cli, work)
        except rc.Rejected as e:
            print(f"FAIL headings_readers {sys.argv[1]}: {e}", file=sys.stderr)
            sys.exit(1)
        except Exception:
            traceback.print_exc()
            print("FAIL headings_readers: the test itself broke (see above)", file=sys.stderr)
            sys.exit(1)
    print(f"PASS headings_readers {sys.argv[1]}")


if __name__ == "__main__":
    main()
