#!/usr/bin/env python3
"""The dictd database (--type dictd) served by Debian's dictd on 127.0.0.1 and queried with its
`dict` client: every heading of each fixture is found, its text the source's. PyGlossary's
DictOrg reader reads the same files as a second reader.

Usage: dictd_dict.py PATH-TO-dravik-cli
"""

import json
import os
import shutil
import socket
import subprocess
import time

import readers_common as rc
import unicode_fixtures as uf

# Debian's Python, whose packages hold PyGlossary (the test's own interpreter may be another).
SYSTEM_PYTHON = "/usr/bin/python3"

PYGLOSSARY_READ = r"""
import json, sys
from pyglossary.glossary import Glossary
Glossary.init()
g = Glossary()
if not g.read(sys.argv[1], format="DictOrg", direct=True):
    sys.exit("PyGlossary could not open " + sys.argv[1])
print(json.dumps([[e.l_word, e.defi] for e in g if not e.l_word[0].startswith("00-database-")]))
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def readable(path):
    """dictd drops to a user of its own: the folders and files it reads must be open to it."""
    for folder, dirs, files in os.walk(path):
        os.chmod(folder, 0o755)
        for f in files:
            os.chmod(os.path.join(folder, f), 0o644)


def start_dictd(work, databases, port):
    conf = os.path.join(work, "dictd.conf")
    with open(conf, "w", encoding="utf-8") as f:
        f.write(f"global {{\n listen_to 127.0.0.1\n port {port}\n"
                f" pid_file {os.path.join(work, 'dictd.pid')}\n}}\n")
        for db, folder, stem in databases:
            f.write(f'database {db} {{\n data "{os.path.join(folder, stem + ".dict.dz")}"\n'
                    f' index "{os.path.join(folder, stem + ".index")}"\n}}\n')
    readable(work)
    log = open(os.path.join(work, "dictd.out"), "wb")
    server = subprocess.Popen(["dictd", "-d", "nodetach", "-c", conf, "--locale", "C.UTF-8"],
                              stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    for _ in range(100):  # ten seconds at most
        if server.poll() is not None:
            break
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return server
        except OSError:
            time.sleep(0.1)
    server.kill()
    server.wait()
    log.close()
    with open(os.path.join(work, "dictd.out"), encoding="utf-8", errors="replace") as f:
        raise rc.Rejected(f"dictd did not start: {f.read()}")


def definitions(port, db, word, env):
    """The texts `dict` prints for `word` in `db`, each without the client's indent."""
    run = subprocess.run(["dict", "-h", "127.0.0.1", "-p", str(port), "-d", db, word],
                         capture_output=True, env=env, timeout=30)
    out = run.stdout.decode("utf-8")
    rc.check(run.returncode == 0, f"[{db}] dict finds no {word!r} (exit {run.returncode}): "
             f"{run.stderr.decode('utf-8', errors='replace')}{out}")
    texts = []
    for block in out.split("\nFrom ")[1:]:
        lines = block.split("\n")[2:]  # "NAME [db]:" and a blank line
        while lines and lines[-1].strip() == "":
            lines.pop()
        texts.append("\n".join(line[2:] if line.startswith("  ") else line for line in lines))
    return texts


def test(cli, work):
    for tool in ("dictd", "dict", SYSTEM_PYTHON):
        rc.check(shutil.which(tool), f"{tool} is missing: run scripts/install-deps")
    cases = []
    for k, (label, name, source, file_name, options, articles) in enumerate(uf.fixtures()):
        folder = os.path.join(work, label)
        os.makedirs(folder)
        src = os.path.join(folder, file_name)
        rc.write_source(src, source)
        markers = [m for m, given in (("--start=<p><b>", "--start="), ("--end=</b>", "--end="))
                   if not any(o.startswith(given) for o in options)]
        cmd = [cli, "build", src, "--type", "dictd", "--name", name, *markers, *options]
        run = subprocess.run(cmd, capture_output=True)
        rc.check(run.returncode == 0, f"[{label}] dravik-cli build exited with {run.returncode}: "
                 f"{run.stderr.decode(errors='replace')}")
        stem = os.path.splitext(file_name)[0]
        out = os.path.join(folder, stem + ".dictd")
        for ending in (".index", ".dict.dz"):
            rc.check(os.path.isfile(os.path.join(out, stem + ending)),
                     f"[{label}] dravik-cli build wrote no {stem}{ending}")
        cases.append((f"db{k}", label, name, out, stem, articles))

    port = free_port()
    env = rc.tool_env(work)
    server = start_dictd(work, [(db, out, stem) for db, _, _, out, stem, _ in cases], port)
    try:
        for db, label, name, _, _, articles in cases:
            for heading, text in articles:
                want = f"{heading}\n{text}"
                got = definitions(port, db, heading, env)
                rc.check(want in got, f"[{label}] dict gives {got} for {heading!r}, not {[want]}")
            info = definitions(port, db, "00-database-short", env)
            rc.check(info and info[0].split("\n")[1:] == [name],
                     f"[{label}] the database's short name is {info}, not {name!r}")
            print(f"ok [{label}] dictd: {len(articles)} headings found, their texts the source's")
    finally:
        server.terminate()
        server.wait(timeout=30)

    for db, label, _, out, stem, articles in cases:
        run = subprocess.run([SYSTEM_PYTHON, "-c", PYGLOSSARY_READ,
                              os.path.join(out, stem + ".index")], capture_output=True, env=env)
        rc.check(run.returncode == 0, f"[{label}] PyGlossary failed: "
                 f"{run.stderr.decode(errors='replace')}")
        entries = json.loads(run.stdout)
        rc.check(sorted(w for w, _ in entries) == sorted([h.lower()] for h, _ in articles),
                 f"[{label}] PyGlossary reads the words {[w for w, _ in entries]}")
        # Braces are the format's references to other entries, which PyGlossary shows as links:
        # the text of an entry holding one is not compared.
        want = sorted([[heading.lower()], f"{heading}<br />{text.replace(chr(10), '<br />')}<br />"]
                      for heading, text in articles if "{" not in heading + text)
        got = sorted(e for e in entries if "bword://" not in e[1])
        rc.check(got == want, f"[{label}] PyGlossary reads {got}, not {want}")
        print(f"ok [{label}] PyGlossary: {len(articles)} entries")


if __name__ == "__main__":
    rc.main(test)
