#!/usr/bin/env python3
"""DSL outputs (--type dsl) loaded by GoldenDict under a virtual X server.

Every case's .dsl goes into one folder, and GoldenDict, with a HOME of its own whose config names
only that folder, is started once by `xvfb-run -a goldendict`. GoldenDict prints
"Dsl: Building the index for dictionary: NAME" when it takes a DSL file in; the test waits
(polling, up to 60 s) until that line has come for every name, and for the full-text index line
that follows once the whole file has been read, then ends GoldenDict and the X server by killing
their process group. It fails when an index line never comes or when GoldenDict says that it
skipped a line of a file or could not read it (see REJECTIONS).

GoldenDict 1.5 takes a config of just <paths>; the one here also turns off the check for new
releases, so that it does not go to the network. A killed GoldenDict leaves the config as it was
written.

A second GoldenDict beside a running one exits at once: CTest runs this test alone.

Usage: dsl_goldendict.py PATH-TO-dravik-cli
"""

import os
import shutil
import signal
import subprocess
import sys
import time
from xml.sax.saxutils import escape

import readers_common as rc

WAIT_SECONDS = 60
INDEX_LINE = "Dsl: Building the index for dictionary: "
FULL_TEXT_LINE = "Dsl: Building the full-text index for dictionary: "
# What GoldenDict prints when it turns down a DSL file or some of its cards, lower case. The
# text before the first article (the preamble line) belongs to no heading; the reader skips it
# with a "Garbage string" note, which is why that note is not counted here.
REJECTIONS = ("malformed", "reading failed", "unknown code page",
              "can't open", "can't read", "unclosed", "unmatched")


def rejected(line):
    return any(r in line.lower() for r in REJECTIONS)


# label, name (each its own: GoldenDict's lines tell the dictionaries apart by it), source,
# build options
CASES = [
    ("example", rc.EXAMPLE_NAME, rc.EXAMPLE_SOURCE, []),
    # A preamble on a line of its own after <body>, as most sources have it, and markup.
    ("preamble-markup", rc.SAMPLE_NAME, rc.html_source(rc.SAMPLE_ARTICLES, rc.SAMPLE_PREAMBLE), []),
]

# Ends the process group given on its command line once its standard input closes, that is
# when the test has ended however it ended, even killed.
WATCHDOG = """
import os, signal, sys, time
sys.stdin.buffer.read()
for sig in (signal.SIGTERM, signal.SIGKILL):
    try:
        os.killpg(int(sys.argv[1]), sig)
    except ProcessLookupError:
        break
    time.sleep(2)
"""


def group_members(pgid):
    """The processes of a process group that are still alive (zombies left out)."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[2]) == pgid and fields[0] != "Z":
            members.append(f"{entry} {stat[stat.index('(') + 1:stat.rindex(')')]}")
    return members


def end_group(pgid, proc):
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(pgid, sig)
        except ProcessLookupError:
            break
        for _ in range(40):
            if proc.poll() is not None and not group_members(pgid):
                break
            time.sleep(0.25)
    proc.wait()
    for _ in range(40):
        left = group_members(pgid)
        if not left:
            return
        time.sleep(0.25)
    raise rc.Rejected(f"processes left behind after GoldenDict: {left}")


def run_goldendict(work, dict_dir, names, index_line=INDEX_LINE, full_text_line=FULL_TEXT_LINE):
    """Runs GoldenDict on dict_dir; returns its output once each name has been indexed (the two
    lines, DSL's unless given), or when it exits or the wait is over. Its HOME is work/home."""
    home = os.path.join(work, "home")
    config_dir = os.path.join(home, ".config", "goldendict")
    runtime = os.path.join(work, "runtime")
    tmp = os.path.join(work, "tmp")
    os.makedirs(config_dir)
    os.makedirs(runtime, mode=0o700)
    os.makedirs(tmp)
    with open(os.path.join(config_dir, "config"), "w", encoding="utf-8") as f:
        f.write(f'<config><paths><path recursive="1">{escape(dict_dir)}</path></paths>'
                "<preferences><checkForNewReleases>0</checkForNewReleases></preferences>"
                "</config>\n")
    env = rc.tool_env(home)
    # xvfb-run's own files and GoldenDict's runtime files stay in the test's folder.
    env.update(XDG_RUNTIME_DIR=runtime, TMPDIR=tmp)
    log_path = os.path.join(work, "goldendict.log")

    with open(log_path, "wb") as log:
        proc = subprocess.Popen(["xvfb-run", "-a", "goldendict"], stdin=subprocess.DEVNULL,
                                stdout=log, stderr=subprocess.STDOUT, env=env,
                                start_new_session=True)
    pgid = proc.pid
    guard_read, guard_write = os.pipe()
    watchdog = subprocess.Popen([sys.executable, "-c", WATCHDOG, str(pgid)], stdin=guard_read,
                                start_new_session=True)
    os.close(guard_read)
    try:
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline and proc.poll() is None:
            with open(log_path, "rb") as f:
                lines = f.read().decode("utf-8", "replace").splitlines()
            said = {line.rstrip() for line in lines}
            if all(index_line + n in said and full_text_line + n in said for n in names):
                break
            if any(rejected(line) for line in lines):
                break
            time.sleep(0.25)
        exited = proc.poll()
    finally:
        end_group(pgid, proc)
        watchdog.kill()
        watchdog.wait()
        os.close(guard_write)
    with open(log_path, "rb") as f:
        return f.read().decode("utf-8", "replace").splitlines(), exited


def test(cli, work):
    for tool in ("xvfb-run", "xauth", "goldendict"):
        rc.check(shutil.which(tool), f"{tool} is missing: run scripts/install-deps")
    dict_dir = os.path.join(work, "dictionaries")
    os.makedirs(dict_dir)
    for label, name, source, options in CASES:
        folder = os.path.join(work, label)
        os.makedirs(folder)
        src = os.path.join(folder, "source.htm")
        rc.write_source(src, source)
        out = rc.build(cli, src, "dsl", name, options)
        rc.read_output(out)
        shutil.copy(out, os.path.join(dict_dir, label + ".dsl"))

    names = [name for _, name, _, _ in CASES]
    lines, exited = run_goldendict(work, dict_dir, names)
    output = "\n".join("  " + line for line in lines if line.strip())
    if exited is not None:
        output += f"\n  (GoldenDict ended by itself with exit status {exited})"
    said = {line.rstrip() for line in lines}
    turned_down = [line for line in lines if rejected(line)]
    rc.check(not turned_down, "GoldenDict turned down some of the output:\n  " +
             "\n  ".join(turned_down) + f"\nall it said:\n{output}")
    missing = [n for n in names if INDEX_LINE + n not in said]
    rc.check(not missing, f"GoldenDict never indexed {missing}; it said:\n{output}")
    for n in names:
        print(f"ok: {INDEX_LINE}{n}")


if __name__ == "__main__":
    rc.main(test)
