#!/usr/bin/env python3
"""Lays out the Windows program folder: copies beside the executables every DLL they import,
directly or through another DLL, found by walking the PE import tables (objdump -p), plus the
Qt plugins the programs load and Qt's Italian texts. A DLL that is neither found in the given
folders nor one of the system's own (those Wine provides as Windows does) fails the build.

usage: collect-dlls.py --program DIR --search DIR [--search DIR ...] --plugins DIR
                       --system-dlls DIR --translations FILE [EXE_OR_DLL ...]
With no files named, walks every .exe and .dll of the program folder and of --also folders.
"""
import argparse
import os
import shutil
import subprocess
import sys

OBJDUMP = os.environ.get("OBJDUMP", "x86_64-w64-mingw32-objdump")
# The plugin folders the programs load from: the windows platform (and offscreen, which the
# tests and the unattended runs use), the native style, pictures, TLS for the update check.
PLUGINS = {
    "platforms": ["qwindows.dll", "qoffscreen.dll"],
    "styles": None,
    "imageformats": None,
    "tls": None,
}


def imports(path):
    out = subprocess.run([OBJDUMP, "-p", path], check=True, capture_output=True, text=True).stdout
    return [line.split("DLL Name:", 1)[1].strip() for line in out.splitlines() if "DLL Name:" in line]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--search", action="append", default=[])
    ap.add_argument("--plugins", required=True)
    ap.add_argument("--system-dlls", required=True)
    ap.add_argument("--translations", action="append", default=[])
    ap.add_argument("--also", action="append", default=[], help="folders whose executables need the DLLs too")
    args = ap.parse_args()

    system = {name.lower() for name in os.listdir(args.system_dlls)}
    found = {}
    for folder in args.search:
        for name in os.listdir(folder):
            if name.lower().endswith(".dll"):
                found.setdefault(name.lower(), os.path.join(folder, name))

    program = args.program
    todo = []
    for sub, names in PLUGINS.items():
        source = os.path.join(args.plugins, sub)
        target = os.path.join(program, "plugins", sub)
        os.makedirs(target, exist_ok=True)
        for name in sorted(os.listdir(source)):
            if name.endswith(".dll") and (names is None or name in names):
                shutil.copy2(os.path.join(source, name), target)
    if args.translations:
        os.makedirs(os.path.join(program, "translations"), exist_ok=True)
        for qm in args.translations:
            shutil.copy2(qm, os.path.join(program, "translations"))
    # qt.conf beside the executables: Qt finds its plugins and texts in the program folder
    # wherever it is installed.
    with open(os.path.join(program, "qt.conf"), "w", newline="\r\n") as f:
        f.write("[Paths]\nPrefix = .\nPlugins = plugins\nTranslations = translations\n")

    for folder in [program] + args.also:
        for root, _, files in os.walk(folder):
            todo += [os.path.join(root, n) for n in files if n.lower().endswith((".exe", ".dll"))]

    missing = set()
    seen = set()
    while todo:
        path = todo.pop()
        for dll in imports(path):
            key = dll.lower()
            if key in seen:
                continue
            seen.add(key)
            if key in found:
                target = os.path.join(program, os.path.basename(found[key]))
                if not os.path.exists(target) or os.path.getmtime(target) < os.path.getmtime(found[key]):
                    shutil.copy2(found[key], target)
                todo.append(target)
            elif key in system or key.startswith(("api-ms-win-", "ext-ms-")):
                continue
            else:
                missing.add(f"{dll} (importata da {os.path.basename(path)})")
    if missing:
        print("DLL mancanti:\n  " + "\n  ".join(sorted(missing)), file=sys.stderr)
        return 1
    print(f"{len([k for k in seen if k in found])} DLL copiate in {program}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
