#!/usr/bin/env python3
"""Cases for tools/layers.py --check on small source trees of their own."""
import os
import subprocess
import sys
import tempfile

LAYERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "layers.py")

# name, {file: text}, exit code expected, text the output must hold
CASES = [
    ("floors looking down",
     {"Core/a.h": '#include <QString>\n#include "ui_a.h"\n',
      "Channels/b.h": '#include "Core/a.h"\n',
      "GUI/c.cpp": '#include "Channels/b.h"\n#include "c.h"\n', "GUI/c.h": ""},
     0, "folder cycles: 0"),
    ("two folders including each other",
     {"Channels/b.h": '#include "Settings/s.h"\n', "Settings/s.h": '#include "Channels/b.h"\n'},
     1, "Channels <-> Settings"),
    ("a cycle over three folders",
     {"Channels/b.h": '#include "Settings/s.h"\n', "Settings/s.h": '#include "Archive/r.h"\n',
      "Archive/r.h": '#include "Channels/b.h"\n'},
     1, "Archive Channels Settings"),
    ("the ground including a floor above",
     {"Core/a.cpp": '#include "Drivers/d.h"\n', "Drivers/d.h": ""},
     1, "Core includes: Drivers"),
    ("the widget-free half of a folder on its own",
     {"Grafika/Models/m.h": '#include "Channels/b.h"\n', "Channels/b.h": "",
      "Grafika/w.h": '#include "Grafika/Models/m.h"\n'},
     0, "folder cycles: 0"),
    ("tests and tools are not product folders",
     {"tests/t.cpp": '#include "Core/a.h"\n', "Core/a.h": '#include "../tests/t.h"\n', "tests/t.h": ""},
     0, "folder cycles: 0"),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, LAYERS, "--check", root],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return done.returncode, done.stdout


failed = 0
for name, files, code, needle in CASES:
    got, out = run(files)
    if got != code or needle not in out:
        failed += 1
        print("FAIL %s: exit %d (want %d), output:\n%s" % (name, got, code, out))
    else:
        print("PASS %s" % name)
sys.exit(1 if failed else 0)
