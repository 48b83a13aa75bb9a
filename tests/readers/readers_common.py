"""Shared pieces of the reader tests: sources in Windows-1251, a run of dravik-cli build, and a
clear failure when a reader turns an output down.

Each test script takes the dravik-cli path as its only argument and works in a fresh temporary
folder that it removes at the end.
"""

import os
import subprocess
import sys
import tempfile
import traceback

CODEPAGE = "cp1251"
CRLF = "\r\n"


class Rejected(Exception):
    """The output is wrong or a reader turned it down; the message says how."""


def check(condition, message):
    if not condition:
        raise Rejected(message)


def html_source(articles, preamble=""):
    """A small HTML source, one article a line marked by <p><b>heading</b>: `articles` is a list
    of (heading, text)."""
    lines = ["<html>", "<head><title>Проба</title></head>", "<body>"]
    if preamble:
        lines.append(preamble)
    lines += [f"<p><b>{heading}</b>{text}" for heading, text in articles]
    lines += ["</body>", "</html>", ""]
    return CRLF.join(lines)


# A small dictionary with Cyrillic text, distinct headings and some markup in the articles:
# italics, underlining, a line break, an entity and straight double quotes.
SAMPLE_NAME = "Учебный словарь"
SAMPLE_PREAMBLE = "<h1>Краткий толковый</h1>"
SAMPLE_ARTICLES = [
    ("Аарон", " брат <i>Моисея</i>, первосвященник"),
    ("Авва", ' отец; см. "Отче наш" (молитва).'),
    ("Ёж", " зверёк с <u>иглами</u> &amp; острым носом"),
    ("Щука", " рыба<br>хищная, пресноводная"),
]

# The source of the usage example: one line, no line ends.
EXAMPLE_NAME = "Словарь"
EXAMPLE_SOURCE = "<body><p><b>Аарон</b> брат Моисея<p><b>Авва</b> отец</body>"
EXAMPLE_ARTICLES = [("Аарон", " брат Моисея"), ("Авва", " отец")]


def write_source(path, text):
    with open(path, "wb") as f:
        f.write(text.encode(CODEPAGE) if isinstance(text, str) else text)


def build(cli, source_path, out_type, name, options=()):
    """Runs `dravik-cli build` and returns the path of the file it wrote beside the source.
    The markers are "<p><b>" and "</b>" unless `options` give --start= or --end=."""
    options = list(options)
    for marker, default in (("--start=", "<p><b>"), ("--end=", "</b>")):
        if not any(o.startswith(marker) for o in options):
            options.append(marker + default)
    cmd = [cli, "build", str(source_path), "--type", out_type, "--name", name, *options]
    run = subprocess.run(cmd, capture_output=True)
    check(run.returncode == 0,
          f"dravik-cli build exited with {run.returncode}: {run.stderr.decode(errors='replace')}")
    ext = {"table": ".txt", "csv": ".csv", "dsl": ".dsl"}[out_type]
    out = os.path.splitext(str(source_path))[0] + ext
    check(os.path.isfile(out), f"dravik-cli build wrote no {out}")
    return out


def read_output(path):
    """The text of an output file: Windows-1251 with CR LF line ends, checked as such."""
    with open(path, "rb") as f:
        data = f.read()
    try:
        text = data.decode(CODEPAGE)
    except UnicodeDecodeError as e:
        raise Rejected(f"{path} is not Windows-1251: {e}")
    bare = text.replace(CRLF, "")
    check("\r" not in bare and "\n" not in bare, f"{path} has line ends other than CR LF")
    return text


def tool_env(home):
    """An environment for a reader: its own HOME, its own temporary folder (GoldenDict finds
    another running copy of itself by a socket there, and would hand it the word and end), and
    a UTF-8 locale (sdcv needs one to take a Cyrillic word from its command line)."""
    env = dict(os.environ)
    tmp = os.path.join(str(home), "tmp")
    os.makedirs(tmp, exist_ok=True)
    env.update(HOME=str(home), TMPDIR=tmp, LC_ALL="C.UTF-8", LANG="C.UTF-8")
    return env


def main(test):
    """Calls test(cli, workdir) in a fresh temporary folder; exits 1 with a message when the
    output is rejected, 2 on a wrong call."""
    if len(sys.argv) != 2 or not os.access(sys.argv[1], os.X_OK):
        print(f"usage: {sys.argv[0]} PATH-TO-dravik-cli", file=sys.stderr)
        sys.exit(2)
    cli = os.path.abspath(sys.argv[1])
    name = os.path.basename(sys.argv[0])
    with tempfile.TemporaryDirectory(prefix="dravik-readers-") as work:
        try:
            test(cli, work)
        except Rejected as e:
            print(f"FAIL {name}: {e}", file=sys.stderr)
            sys.exit(1)
        except Exception:
            traceback.print_exc()
            print(f"FAIL {name}: the test itself broke (see above)", file=sys.stderr)
            sys.exit(1)
    print(f"PASS {name}")
