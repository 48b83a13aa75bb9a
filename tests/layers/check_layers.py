#!/usr/bin/env python3
"""Holds every #include of src/ to the layers of the program.

The engine's folders are libraries linked only to the folders beneath them:

    text <- workspace <- convert <- formats <- builder;  convert <- merge;  workspace <- replace

(formats holds a folder for each dictionary format, formats/NAME, its writer fed entries.)

and they are standard C++: no Qt, nothing of the desktop adapters (platform), the windows (ui)
or the command-line tool (cli). The programs stand on the whole engine: cli without Qt,
platform and ui with it, ui above platform. Every folder shares the one include root src/, so
the build alone would not notice a header included against this order.

    check_layers.py SRC      checks the tree, prints each wrong include, fails if there is one
    check_layers.py --self   plants wrong includes in a scratch tree and fails unless each is
                             caught and the right ones are not
"""

import pathlib
import re
import sys
import tempfile

ENGINE_BELOW = {
    "text": set(),
    "workspace": {"text"},
    "convert": {"workspace", "text"},
    "formats": {"convert", "workspace", "text"},
    "builder": {"formats", "convert", "workspace", "text"},
    "replace": {"workspace", "text"},
    "merge": {"convert", "workspace", "text"},
}
ENGINE = set(ENGINE_BELOW)
# Each folder: the folders whose headers it may include, and whether it may include Qt.
ALLOWED = {folder: (below | {folder}, False) for folder, below in ENGINE_BELOW.items()}
ALLOWED["cli"] = (ENGINE | {"cli"}, False)
ALLOWED["platform"] = (ENGINE | {"platform"}, True)
ALLOWED["ui"] = (ENGINE | {"platform", "ui"}, True)

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# Qt's own headers (<QString>, <QtCore/...>) and QScintilla's (<Qsci/...>).
QT = re.compile(r"^(Q[A-Z]\w*|Qt\w*/.*|Qsci/.*)$")
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}


def wrong_includes(src):
    """(file, line number, text, reason) for every include of `src` that breaks the layers."""
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in ALLOWED:
            found.append((path, 0, "", f"a folder the layers do not know: {folder}"))
            continue
        folders, qt = ALLOWED[folder]
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            kind, name = m.groups()
            if kind == "<":
                if not qt and QT.match(name):
                    found.append((path, number, line, f"{folder} is standard C++: no Qt"))
                continue
            target = name.split("/")[0] if "/" in name else None
            if target is None:
                found.append((path, number, line, 'a header of src/ is named "folder/file"'))
            elif target not in folders:
                found.append((path, number, line, f"{folder} may not include {target}"))
    return found


def check(src):
    found = wrong_includes(src)
    for path, number, line, reason in found:
        print(f"{path}:{number}: {reason}: {line.strip()}")
    if found:
        print(f"check_layers: {len(found)} include(s) against the layers")
        return 1
    print("check_layers: every include keeps to the layers")
    return 0


# (file, include line, caught)
PLANTED = [
    ("convert/a.h", '#include "builder/build_types.h"', True),
    ("text/a.cpp", '#include "workspace/file_store.h"', True),
    ("workspace/a.cpp", '#include "convert/html_to_text.h"', True),
    ("replace/a.cpp", '#include "merge/name_text.h"', True),
    ("merge/a.cpp", '#include "builder/roads.h"', True),
    ("builder/a.cpp", '  #  include "ui/form1.h"', True),
    ("workspace/a.h", '#include "platform/settings.h"', True),
    ("text/a.h", '#include "cli/commands.h"', True),
    ("merge/a.h", "#include <QString>", True),
    ("convert/a.cpp", "#include <QtCore/QFile>", True),
    ("cli/a.cpp", "#include <Qsci/qsciscintilla.h>", True),
    ("cli/a.h", '#include "ui/application.h"', True),
    ("platform/a.cpp", '#include "ui/application.h"', True),
    ("builder/b.cpp", '#include "name_text.h"', True),
    ("tools/a.cpp", "#include <string>", True),
    ("formats/mdict/a.cpp", '#include "builder/roads.h"', True),
    ("formats/mdict/b.cpp", '#include "merge/merge_files.h"', True),
    ("formats/mdict/e.cpp", '#include "convert/html_text.h"', False),
    ("formats/mdict/c.cpp", "#include <QString>", True),
    ("formats/mdict/d.cpp", '#include "workspace/file_store.h"', False),
    ("builder/d.cpp", '#include "formats/mdict/mdict_writer.h"', False),
    ("convert/b.cpp", '#include "formats/mdict/mdict_writer.h"', True),
    ("builder/c.cpp", '#include "convert/html_to_text.h"', False),
    ("merge/b.cpp", '#include "convert/rtf_reader.h"', False),
    ("replace/b.cpp", '#include "workspace/piece_store.h"', False),
    ("cli/b.cpp", '#include "merge/merge_files.h"', False),
    ("ui/a.cpp", '#include "platform/settings.h"', False),
    ("ui/b.cpp", "#include <QWidget>", False),
    ("text/b.cpp", "#include <string>", False),
]


def self_test():
    failures = 0
    for file, include, caught in PLANTED:
        with tempfile.TemporaryDirectory() as scratch:
            src = pathlib.Path(scratch)
            path = src / file
            path.parent.mkdir(parents=True)
            path.write_text(f"// planted\n{include}\n", encoding="utf-8")
            if bool(wrong_includes(src)) != caught:
                failures += 1
                print(f"check_layers --self: {file}: {include}: "
                      f"{'passed' if caught else 'refused'}, wrongly")
    print(f"check_layers --self: {len(PLANTED) - failures} of {len(PLANTED)} as they should be")
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self"]:
        sys.exit(self_test())
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(check(pathlib.Path(sys.argv[1])))
