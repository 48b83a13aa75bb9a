#!/usr/bin/env python3
"""StarDict dictionaries looked up with sdcv, and their .dict.dz read by Debian's dictzip.

The fixture has Cyrillic, Latin, accented (from "&eacute;" and a combining accent) and
mixed-case headings, headings that sort oddly under the readers' comparison ("_" and "[" before
Latin letters, Cyrillic after them, prefixes), duplicates, alternates, and a few hundred long
articles so that the .dict.dz has many chunks. The files are written by stardict_fixture (built
beside this test, straight through the writer) or, when the test is given dravik-cli, by
`dravik-cli build --type stardict` from the same articles as an HTML source; then:
- `sdcv -x -n -e -j --data-dir DIR WORD` finds every heading with its article's text (sdcv
  binary-searches the .idx and the .syn, so a heading out of the readers' order is not found,
  as the same entries in plain byte order show);
- a heading with alternates is found under each of them when --alternates is given;
- duplicates are joined by <hr> with --merge-duplicates;
- `dictzip -d` (and `gzip -d`) unpacks the .dict.dz to the .dict of the same build with
  --no-dictzip, and
  `dictzip -d -s OFFSET -e SIZE` gives each entry's article (random access), as sdcv does;
- with dravik-cli, a UTF-16LE source with a stray last byte and a UTF-8 source with a sequence
  cut short are found whole, the bad sequence U+FFFD in its article.
- with dravik-cli, copies of one HTML document joined into one source give the articles of
  every copy, each found by sdcv with its own text.

Usage: stardict_sdcv.py PATH-TO-stardict_fixture-OR-dravik-cli
"""

import html
import json
import os
import re
import shutil
import struct
import subprocess

import readers_common as rc

# heading and article as the source has them (HTML), then the heading and the article's text
# as a reader must show them
ARTICLES = [
    ("Аарон", "брат <i>Моисея</i>, первосвященник", "Аарон", "брат Моисея, первосвященник"),
    ("apple", "яблоко", "apple", "яблоко"),
    ("Apple", "компания", "Apple", "компания"),
    ("APPLE pie", "пирог", "APPLE pie", "пирог"),
    ("caf&eacute;", "кафе", "café", "кафе"),
    ("за&#769;мок", "крепость", "за\u0301мок", "крепость"),
    ("Ёж", "зверёк с <u>иглами</u> &amp; острым носом", "Ёж", "зверёк с иглами & острым носом"),
    ("ёж", "то же со строчной", "ёж", "то же со строчной"),
    ("Еж", "без точек", "Еж", "без точек"),
    ("Щука", "рыба<br>хищная, пресноводная", "Щука", "рыба\nхищная, пресноводная"),
    ("_under", "знак подчёркивания", "_under", "знак подчёркивания"),
    ("[x]", "скобки", "[x]", "скобки"),
    ("Zebra", "зебра", "Zebra", "зебра"),
    ("z", "буква", "z", "буква"),
    ("кот", "первый", "кот", "первый"),
    ("кот", "второй <b>жирный</b>", "кот", "второй жирный"),
    ("colour, color", "цвет", "colour, color", "цвет"),
    ("Ёлка, или Ель", "дерево", "Ёлка, или Ель", "дерево"),
    ("H<sub>2</sub>O", "вода &lt;жидкость&gt;", "H2O", "вода <жидкость>"),
]
# Long articles, so that the .dict.dz has many chunks and lookups read far into it.
LONG = [(f"слово{i:03}", " ".join(f"текст{i}-{j}" for j in range(120))) for i in range(300)]


def shown_text(definition):
    """The text of an article's HTML as a reader shows it."""
    text = definition.replace("<br>", "\n").replace("<hr>", "\n--\n")
    return html.unescape(re.sub(r"<[^>]*>", "", text))


def write_source(path):
    lines = [f"{h}\t{a}" for h, a, _, _ in ARTICLES] + [f"{h}\t{a}" for h, a in LONG]
    rc.write_source(path, rc.CRLF.join(lines) + rc.CRLF)


def make(fixture, source, folder, stem, name, options):
    run = subprocess.run([fixture, source, folder, stem, name, *options], capture_output=True,
                         text=True)
    rc.check(run.returncode == 0, f"stardict_fixture failed: {run.stderr}")
    return dict(kv.split("=") for kv in run.stdout.split())


# What dravik-cli's report says of a StarDict build, by the names stardict_fixture prints.
CLI_COUNTS = {"Записей в словаре StarDict": "entries", "Синонимов (файл .syn)": "synonyms",
              "Повторов заголовков объединено": "merged",
              "Статей с пустым заголовком (не записаны)": "empty"}


def build_with_cli(cli, folder, stem, name, options):
    """`dravik-cli build --type stardict` of the fixture's articles as an HTML source STEM.htm
    beside FOLDER, which must be STEM.stardict; returns the counts of its report."""
    rc.check(os.path.basename(folder) == stem + ".stardict", f"no folder of {stem}: {folder}")
    parent = os.path.dirname(folder)
    os.makedirs(parent, exist_ok=True)
    source = os.path.join(parent, stem + ".htm")
    rc.write_source(source, rc.html_source([(h, a) for h, a, _, _ in ARTICLES] + LONG))
    run = subprocess.run([cli, "build", source, "--type", "stardict", "--name", name,
                          "--start=<p><b>", "--end=</b>", *options], capture_output=True)
    rc.check(run.returncode == 0, f"dravik-cli build --type stardict exited with "
             f"{run.returncode}: {run.stderr.decode(errors='replace')}")
    counts = {}
    for line in run.stdout.decode().splitlines():
        key, _, value = line.partition(": ")
        if key in CLI_COUNTS:
            counts[CLI_COUNTS[key]] = value
    rc.check(len(counts) == len(CLI_COUNTS), f"the report lacks counts: {run.stdout.decode()}")
    return counts


def maker(tool, work):
    """make(folder, stem, name, options) -> counts, by stardict_fixture or dravik-cli (told
    apart by the tool's name)."""
    if os.path.basename(tool).startswith("dravik-cli"):
        return lambda folder, stem, name, options: build_with_cli(tool, folder, stem, name,
                                                                  options)
    source = os.path.join(work, "fixture.txt")
    write_source(source)
    return lambda folder, stem, name, options: make(tool, source, folder, stem, name, options)


def lookup(data_dir, home, word):
    run = subprocess.run(["sdcv", "--data-dir", data_dir, "-x", "-n", "-e", "-j", word],
                         capture_output=True, text=True, env=rc.tool_env(home))
    try:
        found = json.loads(run.stdout)
    except json.JSONDecodeError:
        raise rc.Rejected(f"sdcv gave no JSON for {word!r} (exit {run.returncode}): "
                          f"{run.stdout}{run.stderr}")
    # sdcv puts a line end before an HTML article.
    return [(f.get("word"), f.get("definition", "").lstrip("\n")) for f in found]


def read_idx(path):
    data = open(path, "rb").read()
    entries, pos = [], 0
    while pos < len(data):
        end = data.index(b"\0", pos)
        offset, size = struct.unpack(">II", data[end + 1:end + 9])
        entries.append((data[pos:end].decode("utf-8"), offset, size))
        pos = end + 9
    return entries


def check_lookups(label, data_dir, home, expected):
    """expected: word -> (the heading sdcv names, the texts any of which it may show)."""
    for word, (heading, texts) in expected.items():
        found = lookup(data_dir, home, word)
        rc.check(len(found) == 1 and found[0][0] == heading,
                 f"[{label}] sdcv did not find {word!r} as {heading!r}: {found}")
        shown = shown_text(found[0][1])
        rc.check(shown in texts, f"[{label}] sdcv gives {shown!r} for {word!r}, not {texts}")
    print(f"ok [{label}]: {len(expected)} words found by sdcv, each with its article")


def test(tool, work):
    for program in ("sdcv", "dictzip"):
        rc.check(shutil.which(program), f"{program} is missing: run scripts/install-deps")
    build = maker(tool, work)
    home = os.path.join(work, "home")
    os.makedirs(home)

    # Separate duplicates, no alternates, dictzip: every heading as written. sdcv shows one
    # entry of a heading that has several: either of the duplicates' texts.
    plain_dir = os.path.join(work, "plain")
    counts = build(os.path.join(plain_dir, "plain.stardict"), "plain", "Проба StarDict", [])
    rc.check(counts["entries"] == str(len(ARTICLES) + len(LONG)), f"counts: {counts}")
    expected = {}
    for _, _, heading, text in ARTICLES:
        expected.setdefault(heading, (heading, []))[1].append(text)
    for heading, text in LONG[::37]:
        expected[heading] = (heading, [text])
    check_lookups("dictzip", plain_dir, home, expected)

    # The order matters to sdcv: the same entries in plain byte order (capitals before "_" and
    # "[", those before small letters) lose some headings to its binary search.
    bytes_dir = os.path.join(work, "bytes")
    # sdcv's cache of page offsets (plain.idx.oft), written beside the .idx, stays behind.
    shutil.copytree(plain_dir, bytes_dir, ignore=shutil.ignore_patterns("*.oft"))
    idx = os.path.join(bytes_dir, "plain.stardict", "plain.idx")
    in_byte_order = sorted(read_idx(idx), key=lambda e: e[0].encode())
    with open(idx, "wb") as f:
        for word, offset, size in in_byte_order:
            f.write(word.encode() + b"\0" + struct.pack(">II", offset, size))
    lost = [h for h in expected if [w for w, _ in lookup(bytes_dir, home, h)] != [h]]
    rc.check(lost, "sdcv found every heading of an .idx in byte order: the test shows nothing")
    print(f"ok: in byte order sdcv loses {lost}")

    # Alternates and merged duplicates, a plain .dict.
    alt_dir = os.path.join(work, "alternates")
    counts = build(os.path.join(alt_dir, "alt.stardict"), "alt", "Проба синонимов",
                   ["--alternates", "--merge-duplicates", "--no-dictzip"])
    rc.check(counts["synonyms"] == "2" and counts["merged"] == "1", f"counts: {counts}")
    expected = {"кот": ("кот", ["первый\n--\nвторой жирный"]),
                "colour": ("colour", ["цвет"]), "color": ("colour", ["цвет"]),
                "Ёлка": ("Ёлка", ["дерево"]), "Ель": ("Ёлка", ["дерево"]),
                "Аарон": ("Аарон", ["брат Моисея, первосвященник"]),
                "café": ("café", ["кафе"])}
    check_lookups("alternates", alt_dir, home, expected)

    # The same articles with --no-dictzip: dictzip -d gives that .dict, and each entry's bytes
    # read at its offset.
    raw_dir = os.path.join(work, "raw")
    build(os.path.join(raw_dir, "plain.stardict"), "plain", "Проба StarDict", ["--no-dictzip"])
    raw = open(os.path.join(raw_dir, "plain.stardict", "plain.dict"), "rb").read()
    dz = os.path.join(plain_dir, "plain.stardict", "plain.dict.dz")
    run = subprocess.run(["dictzip", "-d", "-c", dz], capture_output=True)
    rc.check(run.returncode == 0 and run.stdout == raw,
             f"dictzip -d does not give the plain .dict ({len(run.stdout)} bytes, not "
             f"{len(raw)}): {run.stderr.decode(errors='replace')}")
    # Any gzip reader reads it as one stream: the chunks' flushes and the end after them.
    run = subprocess.run(["gzip", "-d", "-c"], stdin=open(dz, "rb"), capture_output=True)
    rc.check(run.returncode == 0 and run.stdout == raw,
             f"gzip -d does not give the plain .dict ({len(run.stdout)} bytes, not "
             f"{len(raw)}): {run.stderr.decode(errors='replace')}")
    entries = read_idx(os.path.join(plain_dir, "plain.stardict", "plain.idx"))
    rc.check(len(raw) > 5 * 58315, f"the fixture's .dict is too small for many chunks: {len(raw)}")
    for word, offset, size in entries[::23] + entries[-1:]:
        run = subprocess.run(["dictzip", "-d", "-c", "-s", str(offset), "-e", str(size), dz],
                             capture_output=True)
        rc.check(run.returncode == 0 and run.stdout == raw[offset:offset + size],
                 f"dictzip -d -s {offset} -e {size} gives {run.stdout[:60]!r}, not "
                 f"{raw[offset:offset + 60]!r} ({word!r})")
    print(f"ok: dictzip -d unpacks the .dict.dz whole and at {len(entries[::23]) + 1} offsets")

    if os.path.basename(tool).startswith("dravik-cli"):
        # Copies of one document joined into one source, each with its head and its
        # "</body></html>": sdcv finds the articles of every copy, and the last article of a
        # copy shows nothing of the head behind it (its title is hidden, as a browser hides it).
        joined_dir = os.path.join(work, "joined")
        os.makedirs(joined_dir)
        source = os.path.join(joined_dir, "joined.htm")
        copies = [[(f"копия{k}-{i}", f"статья {i} копии {k}") for i in range(3)] for k in range(3)]
        rc.write_source(source, "".join(rc.html_source(copy) for copy in copies))
        run = subprocess.run([tool, "build", source, "--type", "stardict", "--name", "Копии",
                              "--start=<p><b>", "--end=</b>"], capture_output=True)
        rc.check(run.returncode == 0, f"dravik-cli build of the joined copies exited with "
                 f"{run.returncode}: {run.stderr.decode(errors='replace')}")
        rc.check("Записей в словаре StarDict: 9\n" in run.stdout.decode(),
                 f"the report of the joined copies: {run.stdout.decode()}")
        expected = {h: (h, [t]) for copy in copies for h, t in copy}
        check_lookups("joined copies", joined_dir, home, expected)
        check_bad_sequences(tool, work, home)


def check_bad_sequences(cli, work, home):
    """Sources whose few bad byte sequences the load reads as U+FFFD: a UTF-16LE file with a
    stray last byte and a UTF-8 file with a sequence cut short. sdcv finds every heading, the
    article of the bad sequence with U+FFFD in its place."""
    articles = [(h, a) for h, a, _, _ in ARTICLES] + LONG
    text = rc.html_source(articles[:-1]).replace("</body>", "")
    last = f"<p><b>{LONG[-1][0]}</b>{LONG[-1][1]}"
    utf8 = text.encode() + last.encode()
    cut = utf8.index("текст299-5 ".encode())
    sources = {"utf16": b"\xff\xfe" + (text + last).encode("utf-16-le") + b"x",
               "utf8": utf8[:cut] + b"\xd0" + utf8[cut:]}
    for stem, data in sources.items():
        folder = os.path.join(work, "bad-" + stem)
        os.makedirs(folder)
        source = os.path.join(folder, stem + ".htm")
        with open(source, "wb") as f:
            f.write(data)
        run = subprocess.run([cli, "build", source, "--type", "stardict", "--name", "Проба",
                              "--start=<p><b>", "--end=</b>"], capture_output=True)
        report = run.stdout.decode()
        rc.check(run.returncode == 0, f"[{stem}] dravik-cli build exited with {run.returncode}: "
                 f"{run.stderr.decode(errors='replace')}")
        rc.check(f"Записей в словаре StarDict: {len(ARTICLES) + len(LONG)}" in report
                 and "неверных последовательностей байтов в нём: 1" in report,
                 f"[{stem}] the report: {report}")
        data_dir = os.path.join(folder, stem + ".stardict")
        stray = LONG[-1][1] + "\ufffd" if stem == "utf16" else \
            LONG[-1][1].replace("текст299-5 ", "\ufffdтекст299-5 ")
        expected = {LONG[-1][0]: (LONG[-1][0], [stray]), LONG[0][0]: (LONG[0][0], [LONG[0][1]]),
                    "Аарон": ("Аарон", ["брат Моисея, первосвященник"])}
        check_lookups("bad sequences, " + stem, data_dir, home, expected)


if __name__ == "__main__":
    rc.main(test)
