#!/usr/bin/env python3
"""The Unicode CSV (--unicode --type csv) read by Python's csv module in strict mode and by
`sqlite3 .import --csv`: the header row names the columns, then one row per article with the
source's text.

Usage: unicode_csv.py PATH-TO-dravik-cli
"""

import csv
import os
import shutil
import sqlite3
import subprocess

import readers_common as rc
import unicode_fixtures as uf


def python_rows(path, label):
    with open(path, encoding="utf-8", newline="") as f:
        reader = csv.reader(f, strict=True)
        try:
            return list(reader)
        except csv.Error as e:
            raise rc.Rejected(f"[{label}] the CSV reader stops at line {reader.line_num}: {e}")


def sqlite_rows(path, folder, label):
    db = os.path.join(folder, "out.db")
    run = subprocess.run(["sqlite3", db, f".import --csv {path} dictionary"], capture_output=True,
                         text=True)
    rc.check(run.returncode == 0 and not run.stderr,
             f"[{label}] sqlite3 .import --csv failed (exit {run.returncode}): {run.stderr}")
    with sqlite3.connect(db) as con:
        columns = [row[1] for row in con.execute("PRAGMA table_info(dictionary)")]
        rows = con.execute("SELECT headword, definition FROM dictionary ORDER BY rowid").fetchall()
    con.close()
    rc.check(columns == ["headword", "definition"],
             f"[{label}] sqlite3 made the columns {columns}, not headword and definition")
    return [list(r) for r in rows]


def check_case(cli, work, label, name, source, file_name, options, articles):
    folder = os.path.join(work, label)
    os.makedirs(folder)
    src = os.path.join(folder, file_name)
    rc.write_source(src, source)
    out = rc.build(cli, src, "csv", name, ["--unicode", *options])
    want = [list(a) for a in articles]
    rows = python_rows(out, label)
    rc.check(rows[:1] == [["headword", "definition"]],
             f"[{label}] the first row is {rows[:1]}, not the header")
    rc.check(rows[1:] == want, f"[{label}] Python's csv reads {rows[1:]}, not {want}")
    got = sqlite_rows(out, folder, label)
    rc.check(got == want, f"[{label}] sqlite3 holds {got}, not {want}")
    print(f"ok [{label}]: {len(want)} rows, the same in Python's csv and sqlite3")


def test(cli, work):
    rc.check(shutil.which("sqlite3"), "sqlite3 is missing: run scripts/install-deps")
    for case in uf.fixtures():
        check_case(cli, work, *case)


if __name__ == "__main__":
    rc.main(test)
