#!/usr/bin/env python3
"""The layers of the program, checked on what the build links and on what the sources include.

Reads the target graph CMake writes (cmake --graphviz), the allowed dependencies drawn in
docs/ARCHITECTURE.md (the block under "### Library graph", one line per target:
`target ───► dependency, dependency`) and every #include of src/ and bench/, in both forms.
It fails when:
  - a core library, a core program (velaro-cli, velaro-bench) or the test executable of a
    core (tests/<core>/) reaches a library of windows: QtGui, QtWidgets, QtPrintSupport, a
    velaro_*_ui library or velaro_app;
  - a library links one it does not use (none of its sources includes a header of it);
  - a target links a library its line of the graph does not allow;
  - a source includes a header of a library its own library may not reach through the
    allowed dependencies (an include that runs up), or a core source includes a header of
    QtGui, QtWidgets or QtPrintSupport;
  - a class declared in a core header has members defined in a ui/ folder.
Usage: check_layers.py --root ROOT --graph FILE.dot [--qt-headers DIR]   (exit 1 on failure)
"""

import argparse
import os
import re
import sys

GUI_QT = {"Qt6::Gui", "Qt6::Widgets", "Qt6::PrintSupport", "Qt6::OpenGL", "Qt6::OpenGLWidgets"}
QT_MODULE_OF_TARGET = {
    "Qt6::Gui": "QtGui",
    "Qt6::Widgets": "QtWidgets",
    "Qt6::PrintSupport": "QtPrintSupport",
    "Qt6::Network": "QtNetwork",
}
# External libraries as the graph names them, as the diagram names them, and the header
# that shows a source uses them.
EXTERNAL = [
    # (pattern of the graph's name, name in the diagram, header)
    (r"^SQLite::SQLite3$", "SQLite", "sqlite3.h"),
    (r"^PkgConfig::LIBZIP$|/libzip\.", "libzip", "zip.h"),
    (r"^PkgConfig::SODIUM$|/libsodium\.", "libsodium", "sodium.h"),
    (r"^PkgConfig::XLSXWRITER$|/libxlsxwriter\.", "libxlsxwriter", "xlsxwriter.h"),
    (r"/libcsv\.", "libcsv", "csv.h"),
    (r"^PkgConfig::LIBPQ$|/libpq\.", "libpq", "libpq-fe.h"),
    (r"^Qt6::Core$", "QtCore", None),
    (r"^Qt6::Test$", "QtTest", None),
    (r"^Qt6::Network$", "QtNetwork", None),
    (r"^Qt6::Gui$", "QtGui", None),
    (r"^Qt6::Widgets$", "QtWidgets", None),
    (r"^Qt6::PrintSupport$", "QtPrintSupport", None),
    (r"/libz\.", "zlib", None),
]
CORE_PROGRAMS = {"velaro-cli", "velaro-bench", "velaro-test-holder"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def external_name(target):
    for pattern, name, _ in EXTERNAL:
        if re.search(pattern, target):
            return name
    return None


def external_header(target):
    for pattern, _, header in EXTERNAL:
        if re.search(pattern, target):
            return header
    return None


class Graph:
    def __init__(self, path):
        text = open(path, encoding="utf-8").read()
        names = dict(re.findall(r'"(node\d+)" \[ label = "([^"]*)"', text))
        shapes = dict(re.findall(r'"(node\d+)" \[ label = "[^"]*", shape = (\w+)', text))
        self.executables = {names[n] for n, s in shapes.items() if s == "egg"}
        # The objects CMake makes for a library's resources are part of it.
        objects = {names[n] for n, s in shapes.items() if s == "hexagon"}
        self.links = {}
        for a, b in re.findall(r'"(node\d+)" -> "(node\d+)"', text):
            if names[b] in self.executables or names[b] in objects:  # a build order, or a part
                continue
            self.links.setdefault(names[a], set()).add(names[b])
        self.targets = set(names.values())

    def reach(self, target):
        """Every target `target` links, directly or through others, with the path to it."""
        seen = {target: [target]}
        todo = [target]
        while todo:
            t = todo.pop()
            for d in sorted(self.links.get(t, ())):
                if d not in seen:
                    seen[d] = seen[t] + [d]
                    todo.append(d)
        del seen[target]
        return seen


def read_diagram(doc):
    """The allowed direct dependencies of each target, from the diagram of the layers."""
    lines = open(doc, encoding="utf-8").read().split("\n")
    try:
        start = lines.index("### Library graph")
    except ValueError:
        sys.exit("check-layers: nessun \"### Library graph\" in " + doc)
    block = []
    inside = False
    for line in lines[start:]:
        if line.startswith("```"):
            if inside:
                break
            inside = True
            continue
        if inside:
            block.append(line)
    allowed = {}
    current = None
    for line in block:
        m = re.match(r"^(\S[^─►]*?)\s*─+►\s*(.*)$", line)
        if m:
            current = [t.strip() for t in m.group(1).split(",") if t.strip()]
            deps = m.group(2)
        elif current and line.startswith(" ") and line.strip():
            deps = line
        else:
            current = None
            continue
        deps = re.sub(r"\(.*?\)", "", deps)
        for t in current:
            allowed.setdefault(t, set()).update(d.strip() for d in deps.split(",") if d.strip())
    return allowed


def is_gui_library(target):
    return target in GUI_QT or target == "velaro_app" or re.match(r"^velaro_\w+_ui$", target) is not None


def is_core_target(target):
    if target in CORE_PROGRAMS:
        return True
    m = re.match(r"^velaro_(\w+)$", target)
    if m:
        return not is_gui_library(target)
    m = re.match(r"^test_(\w+)$", target)
    return m is not None and not m.group(1).endswith("ui") and m.group(1) != "app"


class Sources:
    """Which library each source of the tree belongs to, and what each one includes."""

    def __init__(self, root):
        self.root = root
        self.files = {}  # relative path -> owning target
        for top in ("src", "bench"):
            for folder, _, names in os.walk(os.path.join(root, top)):
                for name in names:
                    if name.endswith((".h", ".cpp")):
                        rel = os.path.relpath(os.path.join(folder, name), root)
                        self.files[rel] = self.owner(rel)

    @staticmethod
    def owner(rel):
        parts = rel.split(os.sep)
        if parts[0] == "bench":
            return "velaro-bench"
        if parts[1] == "cli":
            return "velaro-cli"
        if parts[1] == "app":
            return "velaro" if parts[-1] == "main.cpp" else "velaro_app"
        if len(parts) > 3 and parts[2] == "ui":
            return "velaro_%s_ui" % parts[1]
        return "velaro_%s" % parts[1]

    def header_owner(self, include, includer):
        """The library of a project header named by an include, or None (not the project's)."""
        local = os.path.normpath(os.path.join(os.path.dirname(includer), include))
        if local in self.files:
            return self.files[local]
        rel = os.path.join("src", include)
        if rel in self.files:
            return self.files[rel]
        # A forwarding header at the old place of one moved into ui/.
        folder, name = os.path.split(include)
        moved = os.path.join("src", folder, "ui", name)
        if folder and "/" not in folder and moved in self.files:
            return self.files[moved]
        return None

    def includes(self, rel):
        with open(os.path.join(self.root, rel), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if m:
                    yield number, m.group(2)


def qt_module_headers(qt_headers, module):
    folder = os.path.join(qt_headers, module) if qt_headers else None
    if not folder or not os.path.isdir(folder):
        return set()
    names = set(os.listdir(folder))
    return names | {module + "/" + n for n in names} | {module}


def check(root, graph_path, qt_headers):
    problems = []
    graph = Graph(graph_path)
    allowed = read_diagram(os.path.join(root, "docs", "ARCHITECTURE.md"))
    sources = Sources(root)
    module_headers = {m: qt_module_headers(qt_headers, m) for m in QT_MODULE_OF_TARGET.values()}
    gui_headers = module_headers["QtGui"] | module_headers["QtWidgets"] | module_headers["QtPrintSupport"]

    # Cores and their tests never reach the windows.
    for target in sorted(graph.targets):
        if not is_core_target(target):
            continue
        for dep, path in sorted(graph.reach(target).items(), key=lambda item: (len(item[1]), item[0])):
            if is_gui_library(dep):
                problems.append("%s (nucleo) collega %s: %s" % (target, dep, " → ".join(path)))
                break

    # Each link allowed by the diagram, and used.
    used = {}
    calls = {}  # by library: the names its sources call
    defines = {}  # by library: the operations of the data module (Tdm::name) it defines
    for rel, own in sources.files.items():
        for _, inc in sources.includes(rel):
            used.setdefault(own, set()).add(inc)
        text = open(os.path.join(root, rel), encoding="utf-8", errors="replace").read()
        calls.setdefault(own, set()).update(re.findall(r"\b(\w+)\s*\(", text))
        defines.setdefault(own, set()).update(re.findall(r"^[\w:<>,\s\*&]*?\bTdm::(\w+)\(", text, re.M))
    for target in sorted(graph.targets):
        if not (target.startswith("velaro") and target in allowed):
            continue
        for dep in sorted(graph.links.get(target, ())):
            name = dep if dep.startswith("velaro") else external_name(dep)
            if name is None:
                continue
            if name not in allowed[target]:
                problems.append("%s collega %s, che il grafo in docs/ARCHITECTURE.md non consente" % (target, dep))
                continue
            if not re.match(r"^velaro_\w+$", target) or target not in used or dep == "velaro_resources":
                continue
            incs = used.get(target, set())
            if dep.startswith("velaro_"):
                # Its headers, or an operation the data module declares and it defines.
                owners = {sources.header_owner(i, "src/x/y.cpp") for i in incs}
                uses = dep in owners or bool(calls.get(target, set()) & defines.get(dep, set()))
            elif dep in QT_MODULE_OF_TARGET:
                uses = bool(incs & module_headers[QT_MODULE_OF_TARGET[dep]]) or not module_headers["QtGui"]
            else:
                header = external_header(dep)
                uses = header is None or header in incs
            if not uses:
                problems.append("%s collega %s senza usarlo (nessuna sua sorgente ne include un'intestazione)" %
                                (target, dep))

    # Every include of a project header runs down the allowed dependencies.
    reach_allowed = {}

    def allowed_reach(target):
        if target not in reach_allowed:
            seen, todo = set(), [target]
            while todo:
                for d in allowed.get(todo.pop(), ()):
                    if d not in seen:
                        seen.add(d)
                        todo.append(d)
            reach_allowed[target] = seen
        return reach_allowed[target]

    for rel in sorted(sources.files):
        own = sources.files[rel]
        core = is_core_target(own)
        for number, inc in sources.includes(rel):
            if core and inc in gui_headers:
                problems.append("%s:%d: una sorgente del nucleo include l'intestazione grafica %s" % (rel, number, inc))
                continue
            dep = sources.header_owner(inc, rel)
            if dep is None or dep == own:
                continue
            if own in allowed and dep not in allowed_reach(own):
                problems.append("%s:%d: include \"%s\" di %s, che %s non può usare (dipendenza verso l'alto)" %
                                (rel, number, inc, dep, own))

    # A core class keeps its members in the core.
    core_classes = {}
    for rel, own in sources.files.items():
        if rel.endswith(".h") and is_core_target(own):
            text = open(os.path.join(root, rel), encoding="utf-8", errors="replace").read()
            for name in re.findall(r"^\s*(?:class|struct)\s+(?:\w+\s+)?(\w+)\b[^;]*\{", text, re.M):
                core_classes.setdefault(name, rel)
    for rel, own in sorted(sources.files.items()):
        if not rel.endswith(".cpp") or is_core_target(own):
            continue
        text = open(os.path.join(root, rel), encoding="utf-8", errors="replace").read()
        for m in re.finditer(r"^[\w:<>,\s\*&]*?\b(\w+)::(~?\w+)\s*\([^;{]*\)\s*(?:const\s*)?\{", text, re.M):
            cls = m.group(1)
            if cls in core_classes:
                number = text.count("\n", 0, m.start(1)) + 1
                problems.append("%s:%d: %s::%s è definito nelle finestre, ma la classe è del nucleo (%s)" %
                                (rel, number, cls, m.group(2), core_classes[cls]))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--graph", required=True)
    parser.add_argument("--qt-headers", default="")
    args = parser.parse_args()
    problems = check(args.root, args.graph, args.qt_headers)
    for p in problems:
        print(p)
    if problems:
        print("check-layers: i livelli non sono rispettati (vedi docs/ARCHITECTURE.md)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
