#!/usr/bin/env python3
"""Refuses includes against the layers of src/.

Every folder directly under src/ belongs to one layer; a file includes headers of its own layer
and the layers below it only. Windows live in folders named "widgets" inside their area, and only
files inside a widgets folder include a header from one; the program entry (app/) is the one
exception, as it creates the main window. A folder under src/ that the table does
not know is refused too, so that a new area is given its place before it grows.

    python3 scripts/check_layers.py              # checks src/ of this checkout
    python3 scripts/check_layers.py --root DIR   # checks DIR/src
    python3 scripts/check_layers.py --self-test  # shows that each rule catches what it should

Exits 1 and lists every wrong include when there is one.
"""
import argparse
import os
import re
import sys
import tempfile

# Lowest first. A folder may include its own layer and every layer below.
LAYERS = {
    "platform": 1,
    "common": 2,
    "data": 3,
    "settings": 3,
    "engine": 4,
    "calibration": 4,
    "audio": 5,
    "net": 5,
    "display": 6,
    "reports": 6,
    "mainwindow": 7,
    "app": 8,
}

# The program entry composes the windows it creates; every other area reaches a window through
# the command bus or the logic beside it.
WINDOW_COMPOSERS = {"app"}

SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def in_widgets(parts):
    return "widgets" in parts[:-1]


def check(src):
    """Returns a list of problems found under the folder src."""
    problems = []
    if not os.path.isdir(src):
        return ["%s: no such folder" % src]
    for area in sorted(os.listdir(src)):
        if os.path.isdir(os.path.join(src, area)) and area not in LAYERS:
            problems.append("src/%s: a folder the layer table does not know (scripts/check_layers.py)" % area)
    for folder, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith(SOURCE_ENDINGS):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, src)
            parts = rel.split(os.sep)
            if len(parts) < 2 or parts[0] not in LAYERS:
                continue
            own = LAYERS[parts[0]]
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for line_no, target in includes(text):
                tparts = target.split("/")
                if len(tparts) < 2 or tparts[0] not in LAYERS:
                    continue  # a library header or a generated file
                where = "src/%s:%d: includes %s" % (rel.replace(os.sep, "/"), line_no, target)
                if LAYERS[tparts[0]] > own:
                    problems.append("%s (layer %d) from %s/ (layer %d)" % (where, LAYERS[tparts[0]], parts[0], own))
                if in_widgets(tparts) and not in_widgets(parts) and parts[0] not in WINDOW_COMPOSERS:
                    problems.append("%s: a window header, from outside a widgets folder" % where)
    return problems


def includes(text):
    for m in INCLUDE.finditer(text):
        yield text.count("\n", 0, m.start()) + 1, m.group(1)


def self_test():
    """Builds small trees that break one rule each (and one that breaks none) and checks the
    verdicts."""
    cases = [
        ("lower layer, same layer, own widgets, the program entry", {
            "engine/a.cpp": '#include "data/b.h"\n#include "calibration/c.h"\n#include "platform/d.h"\n',
            "display/widgets/w.cpp": '#include "display/plan.h"\n#include "common/widgets/x.h"\n',
            "app/main.cpp": '#include "mainwindow/widgets/w.h"\n#include <QString>\n#include "uMainStringsData.h"\n',
        }, 0),
        ("upward include", {"common/a.cpp": '#include "app/uVXVar.h"\n'}, 1),
        ("displays below the main window", {"display/a.cpp": '#include "mainwindow/uEngineParams.h"\n'}, 1),
        ("reports draw the graph, the main window composes both", {
            "reports/a.cpp": '#include "display/uGrafik.h"\n',
            "mainwindow/b.cpp": '#include "reports/a.h"\n#include "display/uGrafik.h"\n',
        }, 0),
        ("upward include in a header", {"data/a.h": '  #  include "engine/b.h"\n'}, 1),
        ("upward include between widgets", {"display/widgets/a.cpp": '#include "app/widgets/b.h"\n'}, 1),
        ("window header outside widgets", {"display/plan.cpp": '#include "display/widgets/w.h"\n'}, 1),
        ("window header below, outside widgets", {"mainwindow/x.cpp": '#include "calibration/widgets/w.h"\n'}, 1),
        ("upward window header outside widgets", {"engine/x.cpp": '#include "display/widgets/w.h"\n'}, 2),
        ("unknown folder", {"gadgets/a.cpp": "\n"}, 1),
    ]
    ok = True
    for name, files, want in cases:
        with tempfile.TemporaryDirectory() as root:
            src = os.path.join(root, "src")
            for rel, text in files.items():
                path = os.path.join(src, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
            found = check(src)
            if len(found) != want:
                ok = False
                print("self-test %r: expected %d problem(s), found %d: %s" % (name, want, len(found), found))
    print("layer check self-test: %s" % ("passed" if ok else "FAILED"))
    return ok


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    ap.add_argument("--self-test", action="store_true")
    args = ap.parse_args()
    if args.self_test:
        return 0 if self_test() else 1
    problems = check(os.path.join(args.root, "src"))
    for p in problems:
        print(p)
    if problems:
        print("layer check: %d include(s) against the layers (DESIGN.md, layout)" % len(problems))
        return 1
    print("layer check: every include follows the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
