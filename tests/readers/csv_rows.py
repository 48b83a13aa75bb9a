#!/usr/bin/env python3
"""A CSV output (--type csv) read back with Python's csv module, in strict mode.

The file must read as the name row, the preamble row, then exactly one row of two fields per
article: the heading and the article text as the source has them. Straight double quotes of the
text turn into typographic ones, so none of them may end a field or break a row. A source longer
than one piece (524,288 bytes) is cut into pieces that are built one by one and joined on save;
the generated case puts the cut inside an article's text.

Usage: csv_rows.py PATH-TO-dravik-cli
"""

import csv
import os

import readers_common as rc

PIECE = 524288

QUOTES_ARTICLES = [
    # (heading, text in the source, text in the CSV)
    ("Аарон", ' брат <i>Моисея</i>, см. "Исход".', " брат Моисея, см. “Исход”."),
    ("Авва", ' отец, "Отче наш" (молитва) и "слово" других',
     " отец, “Отче наш” (молитва) и “слово” других"),
    ("Гомер", ' поэт, автор "Илиады", "Одиссеи" и гимнов',
     " поэт, автор “Илиады”, “Одиссеи” и гимнов"),
    ("Щука", ' рыба<br>хищная, "речная"-озёрная', " рыба|хищная, “речная”-озёрная"),
]


def split_case():
    """A source just over one piece whose byte 524,288 falls in the middle of an article's text;
    the padding that puts it there goes into the first article."""
    head = rc.CRLF.join(["<html>", "<body>", "<i>Большой словарь</i>", ""]).encode(rc.CODEPAGE)

    def article(i, pad=0):
        return f"Слово{i:05d}", " " + "я" * pad + f"значение {i:05d} — текст статьи о слове"

    def chunk(heading, text):
        return f"<p><b>{heading}</b>{text}{rc.CRLF}".encode(rc.CODEPAGE)

    heading, text = article(0)
    size = len(chunk(heading, text))
    into = len(chunk(heading, "")) - 2 + len(text) // 2  # the cut's place in its chunk
    pad = (PIECE - into - len(head)) % size
    count = (PIECE - into - len(head) - pad) // size + 10
    articles = [article(0, pad)] + [article(i) for i in range(1, count)]
    source = head + b"".join(chunk(h, t) for h, t in articles)
    source += rc.CRLF.join(["</body>", "</html>", ""]).encode(rc.CODEPAGE)

    cut_article = (PIECE - into - len(head) - pad) // size
    start = len(head) + pad + cut_article * size
    assert source[start:start + 6] == b"<p><b>" and start + len(chunk(heading, "")) < PIECE
    assert PIECE < start + size - 2 and PIECE < len(source) < 2 * PIECE
    return source, "Большой словарь", [(h, t, t) for h, t in articles]


# label, name, source, preamble text, articles (heading, text in the source, text in the CSV)
def cases():
    yield ("example", rc.EXAMPLE_NAME, rc.EXAMPLE_SOURCE, "",
           [(h, t, t) for h, t in rc.EXAMPLE_ARTICLES])
    yield ("quotes", "Словарь цитат",
           rc.html_source([(h, t) for h, t, _ in QUOTES_ARTICLES], "<i>Краткий толковый</i>"),
           "Краткий толковый", QUOTES_ARTICLES)
    source, preamble, articles = split_case()
    yield ("split", "Словарь с разрезом", source, preamble, articles)


def read_rows(path, label):
    with open(path, encoding=rc.CODEPAGE, newline="") as f:
        reader = csv.reader(f, strict=True)
        rows = []
        try:
            for row in reader:
                rows.append(row)
        except csv.Error as e:
            f.seek(0)
            line = f.read().split(rc.CRLF)[reader.line_num - 1]
            raise rc.Rejected(f"[{label}] the CSV reader stops at line {reader.line_num}: {e}\n"
                              f"  {line!r}")
    # The file ends with an empty line, which a reader takes for an empty row.
    while rows and rows[-1] == []:
        rows.pop()
    return rows


def check_case(cli, work, label, name, source, preamble, articles):
    folder = os.path.join(work, label)
    os.makedirs(folder)
    src = os.path.join(folder, "source.htm")
    rc.write_source(src, source)
    out = rc.build(cli, src, "csv", name)
    rc.read_output(out)
    rows = read_rows(out, label)

    rc.check(len(rows) >= 2 and rows[0] == [name],
             f"[{label}] the first row is {rows[:1]}, not the name {[name]}")
    rc.check(len(rows[1]) == 1 and rows[1][0].strip() == preamble,
             f"[{label}] the second row is {rows[1]}, not the preamble {[preamble]}")
    body = rows[2:]
    for n, row in enumerate(body, start=3):
        rc.check(len(row) == 2, f"[{label}] row {n} has {len(row)} fields, not 2: {row}")
        rc.check('"' not in row[0] + row[1], f"[{label}] row {n} keeps a straight quote: {row}")
    # The line end that closes an article in the source comes out as a space at its end.
    got = [(h, t.rstrip()) for h, t in body]
    want = [(h, t) for h, _, t in articles]
    if got != want:
        diff = next(i for i in range(min(len(got), len(want)) + 1)
                    if i == len(got) or i == len(want) or got[i] != want[i])
        raise rc.Rejected(
            f"[{label}] {len(got)} article rows, {len(want)} articles; the first difference is "
            f"at row {diff + 3}: read {got[diff] if diff < len(got) else 'nothing'}, "
            f"expected {want[diff] if diff < len(want) else 'nothing'}")
    print(f"ok [{label}]: {len(got)} articles in {len(rows)} rows")


def test(cli, work):
    for case in cases():
        check_case(cli, work, *case)


if __name__ == "__main__":
    rc.main(test)
