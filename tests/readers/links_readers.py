#!/usr/bin/env python3
"""Links of an HTML source, built by dravik-cli, followed by the real readers of each output.

The source: "alpha" links to the anchor of "beta" (a name in its heading), to an anchor that no
article holds (written as text), and to the site of an address; "beta" holds a permalink to
itself (dropped with its text) and a link to an id inside the Cyrillic article "Ёлка ель".

    sdcv        the StarDict dictionary: sdcv shows alpha's <a href="bword://beta">, and finds
                "beta" and "Ёлка ель", the targets, in the index.
    goldendict  the same StarDict dictionary in GoldenDict under a virtual X server, started
                with "alpha" on its command line: a screenshot shows the article, the link's
                blue is found in it and clicked with xdotool, and GoldenDict's history (written
                when it is closed with Ctrl+Q) then holds "beta": the link led to its article.
                The same from "beta" to "Ёлка ель".
    pyglossary  the DSL read by PyGlossary into its tab file: [ref]beta[/ref] is read as a link
                to the entry beta, the external address as a link, the dropped text is gone.
    mdict       the MDict dictionary read by PyGlossary: its entry://beta is read as a link to
                the entry beta (PyGlossary writes it bword://beta).

Usage: links_readers.py MODE PATH-TO-dravik-cli
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback
from xml.sax.saxutils import escape

import readers_common as rc

NAME = "Ссылки"
SOURCE = rc.CRLF.join([
    "<html><body>",
    '<p><b>alpha</b> first, see <a href="#b">beta</a>, <a href="#none">lost</a> and '
    '<a href="http://example.org/x">site</a>.',
    '<p><b><a name="b"></a>beta</b> second <a class="headerlink" href="#b">¶</a> to '
    '<a href="#fir">the fir</a>',
    '<p><b>Ёлка ель</b> <span id="fir">дерево</span>',
    "</body></html>", ""])


def build(cli, work, out_type, options=()):
    src = os.path.join(work, "links.htm")
    rc.write_source(src, SOURCE)
    run = subprocess.run([cli, "build", src, "--type", out_type, "--unicode", "--name", NAME,
                          "--start=<p><b>", "--end=</b>", *options], capture_output=True)
    rc.check(run.returncode == 0, f"dravik-cli build --type {out_type} exited with "
             f"{run.returncode}: {run.stderr.decode(errors='replace')}")
    report = run.stdout.decode("utf-8", "replace") + run.stderr.decode("utf-8", "replace")
    rc.check("Ссылок, которые не ведут ни к одной статье: 1, например «#none» в статье «alpha»"
             in report, f"no line for the link to no article in the report:\n{report}")
    return os.path.splitext(src)[0]


def sdcv(home, data_dir, word):
    run = subprocess.run(["sdcv", "-n", "--utf8-output", "--data-dir", data_dir, "-e", word],
                         capture_output=True, env=rc.tool_env(home))
    rc.check(run.returncode == 0, f"sdcv {word}: {run.stderr.decode(errors='replace')}")
    return run.stdout.decode("utf-8")


def test_sdcv(cli, work):
    rc.check(shutil.which("sdcv"), "sdcv is missing: run scripts/install-deps")
    stem = build(cli, work, "stardict")
    data_dir = stem + ".stardict"
    home = os.path.join(work, "home")
    os.makedirs(home)
    alpha = sdcv(home, data_dir, "alpha")
    rc.check('see <a href="bword://beta">beta</a>, lost and '
             '<a href="http://example.org/x">site</a>.' in alpha, f"sdcv showed alpha as {alpha}")
    beta = sdcv(home, data_dir, "beta")
    rc.check("second to <a href=\"bword://Ёлка ель\">the fir</a>" in beta,
             f"sdcv showed beta as {beta}")
    rc.check("¶" not in beta, f"the permalink stayed: {beta}")
    fir = sdcv(home, data_dir, "Ёлка ель")
    rc.check("дерево" in fir, f"sdcv did not find the target Ёлка ель: {fir}")
    print("ok: sdcv shows the bword links and finds their targets")


def link_centre(png, box):
    """The middle of the link's blue in the part `box` (x0, y0, x1, y1) of the screenshot."""
    text = subprocess.run(["convert", png, "txt:-"], capture_output=True,
                          check=True).stdout.decode()
    xs, ys = [], []
    for m in re.finditer(r"^(\d+),(\d+): \((\d+),(\d+),(\d+)", text, re.M):
        x, y, r, g, b = map(int, m.groups())
        if box[0] <= x < box[2] and box[1] <= y < box[3] and b > 200 and r < 120 and g < 120:
            xs.append(x)
            ys.append(y)
    rc.check(xs, f"no link shown in {png}")
    # The first link of the article: the blue of its first line of pixels.
    top = min(ys)
    row = [x for x, y in zip(xs, ys) if y <= top + 12]
    first = sorted(row)
    end = first[0]
    for x in first:
        if x - end > 8:
            break
        end = x
    return (first[0] + end) // 2, top + 6


class GoldenDict:
    """GoldenDict on a display of its own (Xvfb), with a HOME of its own."""

    def __init__(self, work, dict_dir):
        self.work = work
        self.home = os.path.join(work, "home")
        config = os.path.join(self.home, ".config", "goldendict")
        os.makedirs(config)
        with open(os.path.join(config, "config"), "w", encoding="utf-8") as f:
            f.write(f'<config><paths><path recursive="1">{escape(dict_dir)}</path></paths>'
                    "<preferences><checkForNewReleases>0</checkForNewReleases></preferences>"
                    "</config>\n")
        self.runtime = os.path.join(work, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        self.display = None
        self.xvfb = None
        self.proc = None

    def env(self):
        env = rc.tool_env(self.home)
        env.update(XDG_RUNTIME_DIR=self.runtime, DISPLAY=self.display)
        return env

    def start(self, word):
        for n in range(90, 140):
            if os.path.exists(f"/tmp/.X11-unix/X{n}") or os.path.exists(f"/tmp/.X{n}-lock"):
                continue
            self.display = f":{n}"
            self.xvfb = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1024x768x24",
                                          "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
            time.sleep(1)
            if self.xvfb.poll() is None:
                break
        rc.check(self.xvfb and self.xvfb.poll() is None, "no virtual X server could start")
        self.log = open(os.path.join(self.work, "goldendict.log"), "wb")
        self.proc = subprocess.Popen(["goldendict", word], stdout=self.log,
                                     stderr=subprocess.STDOUT, env=self.env())
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            with open(os.path.join(self.work, "goldendict.log"), "rb") as f:
                if b"Building the full-text index for dictionary" in f.read():
                    break
            rc.check(self.proc.poll() is None, "GoldenDict ended by itself")
            time.sleep(0.25)
        time.sleep(3)  # the article is rendered

    def shot(self, name):
        png = os.path.join(self.work, name)
        subprocess.run(["import", "-window", "root", png], env=self.env(), check=True)
        return png

    def click(self, x, y):
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=self.env(),
                       check=True)
        time.sleep(3)

    def history(self):
        """Closes GoldenDict as a user does (Ctrl+Q) and returns the words of its history."""
        subprocess.run(["xdotool", "key", "ctrl+q"], env=self.env(), check=True)
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            pass
        words = []
        for root, _, files in os.walk(self.home):
            if "history" in files:
                with open(os.path.join(root, "history"), encoding="utf-8") as f:
                    words += [line.split(" ", 1)[1].strip() for line in f if " " in line]
        return words

    def stop(self):
        for p in (self.proc, self.xvfb):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        if self.proc:
            self.log.close()


def follow(work, dict_dir, word, label):
    """GoldenDict shows `word`; its first link is clicked; returns the history."""
    folder = os.path.join(work, label)
    os.makedirs(folder)
    gd = GoldenDict(folder, dict_dir)
    try:
        gd.start(word)
        before = gd.shot("before.png")
        # The article is shown left of the dictionaries' list, below the tool bar.
        x, y = link_centre(before, (0, 150, 440, 540))
        gd.click(x, y)
        gd.shot("after.png")
        return gd.history()
    finally:
        gd.stop()


def test_goldendict(cli, work):
    for program in ("Xvfb", "goldendict", "xdotool", "import", "convert"):
        rc.check(shutil.which(program), f"{program} is missing: run scripts/install-deps")
    stem = build(cli, work, "stardict")
    dict_dir = os.path.join(work, "dictionaries")
    shutil.copytree(stem + ".stardict", os.path.join(dict_dir, "links.stardict"))
    history = follow(work, dict_dir, "alpha", "alpha")
    rc.check("beta" in history, f"the link of alpha led nowhere: GoldenDict's history {history}")
    print("ok: GoldenDict renders alpha's link, and a click on it shows beta")
    history = follow(work, dict_dir, "beta", "beta")
    rc.check("Ёлка ель" in history,
             f"the link of beta led nowhere: GoldenDict's history {history}")
    print("ok: GoldenDict follows a link to a Cyrillic heading with a blank")


def test_pyglossary(cli, work):
    rc.check(shutil.which("pyglossary"), "pyglossary is missing: run scripts/install-deps")
    stem = build(cli, work, "dsl", ["--encoding", "utf-8"])
    out = os.path.join(work, "links.tab")
    run = subprocess.run(["pyglossary", stem + ".dsl", out, "--read-format=ABBYYLingvoDSL",
                          "--write-format=Tabfile"], capture_output=True,
                         env=rc.tool_env(work))
    rc.check(run.returncode == 0 and os.path.isfile(out),
             f"PyGlossary could not read the DSL: {run.stderr.decode(errors='replace')}")
    entries = {}
    with open(out, encoding="utf-8") as f:
        for line in f:
            if "\t" in line and not line.startswith("##"):
                word, text = line.rstrip("\n").split("\t", 1)
                entries[word] = text
    alpha, beta = entries.get("alpha", ""), entries.get("beta", "")
    rc.check('see <a href="beta">beta</a>, lost and site (<a href="http://example.org/x">'
             in alpha, f"PyGlossary read alpha as {alpha}")
    rc.check('to the fir (<a href="Ёлка ель">Ёлка ель</a>)' in beta and "¶" not in beta,
             f"PyGlossary read beta as {beta}")
    rc.check("Ёлка ель" in entries, f"PyGlossary found no entry Ёлка ель: {sorted(entries)}")
    print("ok: PyGlossary reads the DSL's [ref] and [url] as links to the entries")


def test_mdict(cli, work):
    rc.check(shutil.which("pyglossary"), "pyglossary is missing: run scripts/install-deps")
    stem = build(cli, work, "mdict")
    out = os.path.join(work, "links.tab")
    run = subprocess.run(["pyglossary", stem + ".mdx", out, "--read-format=OctopusMdict",
                          "--write-format=Tabfile"], capture_output=True, env=rc.tool_env(work))
    rc.check(run.returncode == 0 and os.path.isfile(out),
             f"PyGlossary could not read the MDict: {run.stderr.decode(errors='replace')}")
    with open(out, encoding="utf-8") as f:
        entries = dict(line.rstrip("\n").split("\t", 1) for line in f
                       if "\t" in line and not line.startswith("##"))
    alpha, beta = entries.get("alpha", ""), entries.get("beta", "")
    rc.check('see <a href="bword://beta">beta</a>, lost and <a href="http://example.org/x">site'
             in alpha, f"PyGlossary read alpha as {alpha}")
    rc.check('to <a href="bword://Ёлка ель">the fir</a>' in beta and "¶" not in beta,
             f"PyGlossary read beta as {beta}")
    rc.check("Ёлка ель" in entries, f"no entry Ёлка ель: {sorted(entries)}")
    print("ok: PyGlossary reads the MDict's entry:// links as links to the entries")


def main():
    modes = {"sdcv": test_sdcv, "goldendict": test_goldendict, "pyglossary": test_pyglossary,
             "mdict": test_mdict}
    if len(sys.argv) != 3 or sys.argv[1] not in modes or not os.access(sys.argv[2], os.X_OK):
        print(f"usage: {sys.argv[0]} {{{'|'.join(modes)}}} PATH-TO-dravik-cli", file=sys.stderr)
        sys.exit(2)
    with tempfile.TemporaryDirectory(prefix="dravik-links-") as work:
        try:
            modes[sys.argv[1]](os.path.abspath(sys.argv[2]), work)
        except rc.Rejected as e:
            print(f"FAIL links_readers {sys.argv[1]}: {e}", file=sys.stderr)
            sys.exit(1)
        except Exception:
            traceback.print_exc()
            print(f"FAIL links_readers {sys.argv[1]}: the test itself broke", file=sys.stderr)
            sys.exit(1)
    print(f"PASS links_readers {sys.argv[1]}")


if __name__ == "__main__":
    main()
