#!/usr/bin/env python3
"""The layer check on a small tree of its own: clean it passes; each kind of violation
planted in it makes the check fail with its message. Then the project's own tree passes.
Usage: check_layers_test.py SOURCE_ROOT [QT_HEADERS]"""

import os
import shutil
import subprocess
import sys
import tempfile



def qt_headers():
    for tool in ("qtpaths6", "qmake6", "qmake"):
        if shutil.which(tool):
            p = subprocess.run([tool, "-query", "QT_INSTALL_HEADERS"], capture_output=True, text=True)
            if p.returncode == 0 and p.stdout.strip():
                return p.stdout.strip()
    return ""


ROOT = sys.argv[1]
QT_HEADERS = sys.argv[2] if len(sys.argv) > 2 else qt_headers()
CHECK = os.path.join(ROOT, "tools", "check_layers.py")

DIAGRAM = """# Architecture

### Library graph

```
velaro_data_ui ─► velaro_data, velaro_platform_ui
velaro_platform_ui ─► velaro_platform, QtWidgets
velaro_data ─► velaro_platform
velaro_platform ─► QtCore, SQLite
velaro_testsupport ─► velaro_platform, QtTest
velaro_testsupport_ui ─► velaro_testsupport, velaro_platform_ui
```
"""

FILES = {
    "docs/ARCHITECTURE.md": DIAGRAM,
    "src/platform/Db.h": "#pragma once\n#include <sqlite3.h>\nclass Db {\n public:\n  void open();\n};\n",
    "src/platform/Db.cpp": '#include "platform/Db.h"\n#include <QString>\nvoid Db::open() {}\n',
    "src/platform/ui/Window.h": "#pragma once\n#include <QWidget>\nclass Window : public QWidget {};\n",
    "src/platform/ui/Window.cpp": '#include "platform/ui/Window.h"\n#include "platform/Db.h"\n',
    "src/data/Archive.h": '#pragma once\n#include "platform/Db.h"\nstruct Archive {\n  Db db;\n};\n',
    "src/data/Archive.cpp": '#include "data/Archive.h"\n',
    "src/data/ui/Settings.cpp": '#include "data/Archive.h"\n#include "platform/ui/Window.h"\n#include <QDialog>\n',
}

EDGES = [
    ("velaro_platform", "Qt6::Core"), ("velaro_platform", "SQLite::SQLite3"),
    ("velaro_platform_ui", "velaro_platform"), ("velaro_platform_ui", "Qt6::Widgets"),
    ("Qt6::Widgets", "Qt6::Gui"),
    ("velaro_data", "velaro_platform"),
    ("velaro_data_ui", "velaro_data"), ("velaro_data_ui", "velaro_platform_ui"),
    ("velaro_testsupport", "velaro_platform"), ("velaro_testsupport", "Qt6::Test"),
    ("velaro_testsupport_ui", "velaro_testsupport"), ("velaro_testsupport_ui", "velaro_platform_ui"),
    ("test_data", "velaro_testsupport"), ("test_data", "velaro_data"),
    ("test_dataui", "velaro_testsupport_ui"), ("test_dataui", "velaro_data_ui"),
]
EXECUTABLES = {"test_data", "test_dataui"}

# Each case: what it plants (files added or replaced, edges added), and a piece of the message.
CASES = [
    ("a core library links QtWidgets", {}, [("velaro_data", "Qt6::Widgets")], "velaro_data (nucleo) collega Qt6::Widgets"),
    ("a core's tests link the windows", {}, [("test_data", "velaro_testsupport_ui")],
     "test_data (nucleo) collega velaro_testsupport_ui"),
    ("a link the graph does not allow", {}, [("velaro_platform", "velaro_data")],
     "velaro_platform collega velaro_data, che il grafo"),
    ("an include up, quoted", {"src/platform/Up.cpp": '#include "data/Archive.h"\n'}, [],
     "src/platform/Up.cpp:1: include \"data/Archive.h\" di velaro_data"),
    ("an include up, in angle brackets", {"src/platform/Up.cpp": "#include <data/Archive.h>\n"}, [],
     "src/platform/Up.cpp:1: include \"data/Archive.h\" di velaro_data"),
    ("a core includes a widget header", {"src/data/Bad.cpp": "#include <QWidget>\n"}, [],
     "src/data/Bad.cpp:1: una sorgente del nucleo include l'intestazione grafica QWidget"),
    ("a core includes a window's header", {"src/data/Bad.cpp": '#include "platform/ui/Window.h"\n'}, [],
     "include \"platform/ui/Window.h\" di velaro_platform_ui"),
    ("a core class with a member defined among the windows",
     {"src/platform/ui/Extra.cpp": '#include "platform/Db.h"\n#include <QWidget>\nvoid Db::pages() const {\n}\n'}, [],
     "src/platform/ui/Extra.cpp:3: Db::pages è definito nelle finestre"),
]


def write_tree(folder, extra_files, extra_edges):
    files = dict(FILES)
    files.update(extra_files)
    for rel, text in files.items():
        path = os.path.join(folder, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    names = sorted({n for e in EDGES + extra_edges for n in e})
    ids = {n: "node%d" % i for i, n in enumerate(names)}
    lines = ['digraph "t" {']
    for n in names:
        shape = "egg" if n in EXECUTABLES else "octagon"
        lines.append('    "%s" [ label = "%s", shape = %s ];' % (ids[n], n, shape))
    for a, b in EDGES + extra_edges:
        lines.append('    "%s" -> "%s"  // %s -> %s' % (ids[a], ids[b], a, b))
    lines.append("}")
    with open(os.path.join(folder, "graph.dot"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def run(folder):
    p = subprocess.run([sys.executable, CHECK, "--root", folder, "--graph", os.path.join(folder, "graph.dot"),
                        "--qt-headers", QT_HEADERS], capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


def main():
    failures = []
    with tempfile.TemporaryDirectory() as work:
        clean = os.path.join(work, "clean")
        write_tree(clean, {}, [])
        status, out = run(clean)
        if status != 0:
            failures.append("the clean tree fails:\n" + out)
        for i, (name, files, edges, expected) in enumerate(CASES):
            folder = os.path.join(work, "case%d" % i)
            write_tree(folder, files, edges)
            status, out = run(folder)
            if status == 0:
                failures.append("%s: passes" % name)
            elif expected not in out:
                failures.append("%s: expected \"%s\" in:\n%s" % (name, expected, out))
        # Unused, though allowed: a link the graph names and no source uses.
        folder = os.path.join(work, "unused")
        write_tree(folder, {"docs/ARCHITECTURE.md": DIAGRAM.replace("velaro_data ─► velaro_platform",
                                                                      "velaro_data ─► velaro_platform, libzip")},
                   [("velaro_data", "PkgConfig::LIBZIP")])
        status, out = run(folder)
        if status == 0 or "velaro_data collega PkgConfig::LIBZIP senza usarlo" not in out:
            failures.append("an unused library allowed by the graph:\n" + out)

    # The project's own tree, on the graph CMake makes of it.
    p = subprocess.run(["bash", os.path.join(ROOT, "tools", "check-layers.sh"), ROOT], capture_output=True, text=True,
                       env=dict(os.environ, QT_HEADERS=QT_HEADERS))
    if p.returncode != 0:
        failures.append("the project's tree fails:\n" + p.stdout + p.stderr)

    for f in failures:
        print("FAIL: " + f)
    print("%d casi, %d falliti" % (len(CASES) + 3, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
