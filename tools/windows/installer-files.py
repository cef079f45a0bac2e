#!/usr/bin/env python3
"""Writes the installer's list of files (an NSIS header) from the laid-out Windows program
folder: what the setup puts in and the uninstaller takes out again. Only what the build
made goes in: the programs, their DLLs, plugins and texts, the templates, pictures, help
and the municipalities table; never what a run left there (the archive, VELARO.INI,
transmission files), which the operator's own installation keeps.

usage: installer-files.py PROGRAM_FOLDER OUTPUT.nsh
"""
import fnmatch
import os
import subprocess
import sys

OBJDUMP = os.environ.get("OBJDUMP", "x86_64-w64-mingw32-objdump")

# Paths relative to the program folder, with / between folders.
INCLUDE = ["velaro.exe", "velaro-cli.exe", "qt.conf", "plugins/*/*.dll", "translations/*.qm",
           "*.frf", "*.jpg", "*.png", "guida/*", "Normativa/*.pdf", "dati/COMUNI.DAT"]
# Files the operator may have changed since: put in only where missing, left by the uninstaller
# unless the data are removed as well. (The municipalities table is the installation's own,
# read only: an update brings the new one.)
KEEP_IF_PRESENT = []


def nsis(path):
    return path.replace("/", "\\")


def needed_dlls(program, roots):
    """The DLLs of the program folder that the roots import, directly or through another."""
    present = {n.lower(): n for n in os.listdir(program) if n.lower().endswith(".dll")}
    needed, todo = set(), list(roots)
    while todo:
        out = subprocess.run([OBJDUMP, "-p", os.path.join(program, todo.pop())], check=True,
                             capture_output=True, text=True).stdout
        for line in out.splitlines():
            if "DLL Name:" in line:
                name = present.get(line.split("DLL Name:", 1)[1].strip().lower())
                if name and name not in needed:
                    needed.add(name)
                    todo.append(name)
    return needed


def main():
    program, output = sys.argv[1], sys.argv[2]
    files = []
    for root, _, names in os.walk(program):
        for name in names:
            rel = os.path.relpath(os.path.join(root, name), program).replace(os.sep, "/")
            if any(fnmatch.fnmatchcase(rel, p) and rel.count("/") == p.count("/") for p in INCLUDE):
                files.append(rel)
    roots = ["velaro.exe", "velaro-cli.exe"] + [f for f in files if f.startswith("plugins/")]
    files += sorted(needed_dlls(program, roots))
    files.sort()
    for required in ["velaro.exe", "velaro-cli.exe", "qt.conf", "plugins/platforms/qwindows.dll",
                     "translations/qtbase_it.qm", "dati/COMUNI.DAT"]:
        if required not in files:
            print(f"installer-files.py: manca {required} in {program}", file=sys.stderr)
            return 1
    folders = set()
    for f in files:
        d = os.path.dirname(f)
        while d:
            folders.add(d)
            d = os.path.dirname(d)
    folders = sorted(folders, key=lambda d: (-d.count("/"), d))  # the deepest first
    with open(output, "w", encoding="utf-8") as out:
        out.write("; Written by tools/windows/installer-files.py: do not edit.\n")
        out.write("!macro VelaroInstallFiles\n")
        current = None
        for f in files:
            folder = os.path.dirname(f)
            if folder != current:
                out.write(f'  SetOutPath "$INSTDIR{chr(92) + nsis(folder) if folder else ""}"\n')
                current = folder
            source = os.path.abspath(os.path.join(program, f))
            if f in KEEP_IF_PRESENT:
                out.write("  SetOverwrite off\n")
            out.write(f'  File "{source}"\n')
            if f in KEEP_IF_PRESENT:
                out.write("  SetOverwrite on\n")
        out.write('  SetOutPath "$INSTDIR"\n!macroend\n\n')
        out.write("!macro VelaroRemoveFiles\n")
        for f in files:
            if f not in KEEP_IF_PRESENT:
                out.write(f'  Delete "$INSTDIR\\{nsis(f)}"\n')
        for d in folders:
            out.write(f'  RMDir "$INSTDIR\\{nsis(d)}"\n')  # only when empty
        out.write("!macroend\n")
    print(f"{len(files)} file nell'installazione")
    return 0


if __name__ == "__main__":
    sys.exit(main())
