#!/usr/bin/env python3
"""The Unicode DSL's headings (--unicode --type dsl, UTF-16LE and UTF-8) read by PyGlossary
(Debian's), converted to its tab file: every article is there, and every heading as written,
but for a backslash before each "\\", "(", ")", "{" and "}". Those are the only characters a DSL
heading escapes, because GoldenDict reads them as the escape, an optional part and an unsorted
part (unicode_dsl_goldendict.py indexes each heading as written); PyGlossary reads a heading as
it stands, so any other escape would stay in its headword as a backslash.

Usage: unicode_dsl_pyglossary.py PATH-TO-dravik-cli
"""

import os
import re
import shutil
import subprocess

import readers_common as rc
import unicode_fixtures as uf

# Each character of a heading that a DSL card gives a meaning, and those a heading escapes.
HEADINGS_HTML = [("a &gt; b", "a > b"), ("&lt;&lt;ref&gt;&gt;", "<<ref>>"), ("~ @ # ^", "~ @ # ^"),
                 ("[koz] x", "[koz] x"), ("colo(u)r", "colo(u)r"), ("{x} y", "{x} y"),
                 ("back\\slash", "back\\slash"), ("; &amp; = * | /", "; & = * | /")]


def escaped(heading):
    return re.sub(r"([\\(){}])", r"\\\1", heading)


def tab_words(path):
    """heading -> text of each entry of PyGlossary's tab file, its \\\\, \\n and \\t undone."""
    undo = {"\\": "\\", "n": "\n", "t": "\t"}
    entries = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("##"):
                continue
            word, _, text = line.rstrip("\n").partition("\t")
            entries[re.sub(r"\\(.)", lambda m: undo.get(m.group(1), m.group(1)), word)] = text
    return entries


def test(cli, work):
    rc.check(shutil.which("pyglossary"), "pyglossary is missing: run scripts/install-deps")
    os.makedirs(os.path.join(work, "home"))
    cases = [(label, name, source, file_name, options, [h for h, _ in articles])
             for label, name, source, file_name, options, articles in uf.fixtures()]
    headings = rc.html_source([(h, f" статья {k}") for k, (h, _) in enumerate(HEADINGS_HTML)])
    cases.append(("headings", "Заголовки", headings.encode(rc.CODEPAGE), "source.htm", [],
                  [h for _, h in HEADINGS_HTML]))
    for label, name, source, file_name, options, wanted in cases:
        for encoding in ("utf-16", "utf-8"):
            folder = os.path.join(work, f"{label}-{encoding}")
            os.makedirs(folder)
            src = os.path.join(folder, file_name)
            rc.write_source(src, source)
            out = rc.build(cli, src, "dsl", name, ["--unicode", "--encoding", encoding, *options])
            tab = os.path.join(folder, "read.txt")
            run = subprocess.run(["pyglossary", out, tab, "--read-format=ABBYYLingvoDSL",
                                  "--write-format=Tabfile"], capture_output=True,
                                 env=rc.tool_env(os.path.join(work, "home")))
            rc.check(run.returncode == 0 and os.path.isfile(tab),
                     f"[{label} {encoding}] PyGlossary could not read {out}: "
                     f"{run.stderr.decode(errors='replace')}")
            words = sorted(tab_words(tab))
            want = sorted(escaped(h) for h in wanted)
            rc.check(words == want, f"[{label} {encoding}] PyGlossary read the headwords {words}, "
                     f"not {want}")
            print(f"ok [{label} {encoding}]: PyGlossary read {len(words)} headwords as written, "
                  "a backslash only before \\ ( ) { }")


if __name__ == "__main__":
    rc.main(test)
