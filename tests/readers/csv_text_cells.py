#!/usr/bin/env python3
"""The Unicode CSV's cells that begin with =, +, - or @, opened by LibreOffice Calc (headless,
converted to a flat OpenDocument spreadsheet) and read by Python's csv module and sqlite3.

Without --csv-text-cells LibreOffice reads "=ROUND(" as a formula (an error in the cell) and
"-1" as a number; with it every cell is a text cell holding what the build wrote: an apostrophe
and the source's text for those cells, the text alone for the others. Python's csv and sqlite3
read the same texts, apostrophe and all.

Usage: csv_text_cells.py PATH-TO-dravik-cli
"""

import csv
import os
import shutil
import sqlite3
import subprocess
import xml.etree.ElementTree as ET

import readers_common as rc

ARTICLES = [
    ("=ROUND(", "формула с ошибкой"),
    ("-1", "минус один"),
    ("+7 495", "код Москвы"),
    ("@home", "дома"),
    ("слово", "=SUM(1;2)"),
    ("ещё", "-ism и @все"),
    ("дом", "a=b, ничего особого"),
]

NS = {"table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
      "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
      "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0"}


def text_of(cell):
    """The text LibreOffice shows in a cell, its paragraphs parted by line ends."""
    return "\n".join("".join(p.itertext()) for p in cell.findall("text:p", NS))


def calc_cells(csv_path, work, label):
    """(kind, text) of each cell of each row as LibreOffice Calc reads the CSV: kind is
    "formula", or the cell's value type ("string", "float")."""
    out = os.path.join(work, label + "-calc")
    env = rc.tool_env(os.path.join(work, "home"))
    run = subprocess.run(["soffice", "--headless", "--infilter=CSV:44,34,76,1", "--convert-to",
                          "fods", "--outdir", out, csv_path], capture_output=True, env=env,
                         timeout=180)
    fods = os.path.join(out, os.path.splitext(os.path.basename(csv_path))[0] + ".fods")
    rc.check(run.returncode == 0 and os.path.isfile(fods),
             f"[{label}] LibreOffice did not convert the CSV (exit {run.returncode}): "
             f"{run.stderr.decode(errors='replace')}")
    rows = []
    for row in ET.parse(fods).getroot().iter(f"{{{NS['table']}}}table-row"):
        cells = []
        for cell in row.findall("table:table-cell", NS):
            if cell.find("text:p", NS) is None:
                continue
            kind = ("formula" if cell.get(f"{{{NS['table']}}}formula")
                    else cell.get(f"{{{NS['office']}}}value-type"))
            cells.append((kind, text_of(cell)))
        if cells:
            rows.append(cells)
    return rows


def python_rows(path):
    with open(path, encoding="utf-8", newline="") as f:
        return list(csv.reader(f, strict=True))


def sqlite_rows(path, work, label):
    db = os.path.join(work, label + ".db")
    run = subprocess.run(["sqlite3", db, f".import --csv {path} dictionary"], capture_output=True,
                         text=True)
    rc.check(run.returncode == 0 and not run.stderr, f"[{label}] sqlite3: {run.stderr}")
    with sqlite3.connect(db) as con:
        rows = con.execute("SELECT headword, definition FROM dictionary ORDER BY rowid").fetchall()
    con.close()
    return [list(r) for r in rows]


def as_text(cell):
    return "'" + cell if cell[:1] in ("=", "+", "-", "@") else cell


def test(cli, work):
    for tool in ("soffice", "sqlite3"):
        rc.check(shutil.which(tool), f"{tool} is missing: run scripts/install-deps")
    src = os.path.join(work, "source.htm")
    rc.write_source(src, rc.html_source([(h, " " + t) for h, t in ARTICLES]))

    # As the CSV is without the option: LibreOffice turns some cells into formulas and numbers.
    plain = rc.build(cli, src, "csv", "Ячейки", ["--unicode"])
    rc.check(python_rows(plain)[1:] == [list(a) for a in ARTICLES],
             f"Python's csv reads {python_rows(plain)[1:]}")
    cells = calc_cells(plain, work, "plain")
    kinds = {text: kind for row in cells for kind, text in row}
    rc.check(any(kind == "formula" for row in cells for kind, _ in row),
             f"LibreOffice read no cell of the plain CSV as a formula: {cells}")
    print(f"ok: without --csv-text-cells LibreOffice reads formulas and numbers: {kinds}")

    # With it: every cell is text, the apostrophe before those that began as formulas.
    shutil.move(plain, os.path.join(work, "plain.csv"))
    out = rc.build(cli, src, "csv", "Ячейки", ["--unicode", "--csv-text-cells"])
    want = [[as_text(h), as_text(t)] for h, t in ARTICLES]
    rows = python_rows(out)
    rc.check(rows[1:] == want, f"Python's csv reads {rows[1:]}, not {want}")
    got = sqlite_rows(out, work, "text")
    rc.check(got == want, f"sqlite3 holds {got}, not {want}")
    cells = calc_cells(out, work, "text")
    rc.check(len(cells) == len(ARTICLES) + 1, f"LibreOffice read {len(cells)} rows: {cells}")
    for row, wanted in zip(cells[1:], want):
        rc.check(row == [("string", w) for w in wanted],
                 f"LibreOffice read the row {row}, not the text cells {wanted}")
    print(f"ok: with --csv-text-cells LibreOffice reads {len(want)} rows of text cells, "
          "Python's csv and sqlite3 the same texts")


if __name__ == "__main__":
    rc.main(test)
