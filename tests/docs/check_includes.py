#!/usr/bin/env python3
"""check_includes.py [ROOT]: every #include line of the project against the layers of docs/design.md.

A quoted include must name a file of the project by its path from the top ("core/paths.h"),
and only one that its folder's row allows; an angle include in a folder that allows only the
C++ library must be one of its headers (no ".h") or one the row names. Within core/ no units
include each other, however far round: a unit is a header with its .cpp, and it includes the
units whose headers either of them includes. Prints each breach and exits 1 when there is one.
"""
import pathlib
import re
import subprocess
import sys

SOURCE = re.compile(r"\.(c|cpp|h)$|\.rc\.in$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
TICKED = re.compile(r"`([^`]+)`")


def layer_table(design):
    """{folder: (allowed project paths or None for any, allowed system headers or None for any)}."""
    text = design.read_text(encoding="utf-8")
    section = text[text.index("## Layers"):]
    section = section[:section.index("\n## ", 3)]
    rows = {}
    for line in section.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 3 or not cells[0].startswith("`"):
            continue
        folders, project, system = cells[0], cells[1], cells[2]
        allowed = None if project == "any" else set(TICKED.findall(project))
        headers = None if system.startswith("any") else {
            h.strip("<>") for h in TICKED.findall(system)}
        if headers is not None and "C++ library" not in system and "C library" not in system:
            raise SystemExit(f"design.md: system headers of {folders} name no library")
        library = "c++" if "C++ library" in system else "c"
        for folder in TICKED.findall(folders):
            rows[folder.rstrip("/")] = (allowed, headers, library)
    if not rows:
        raise SystemExit("design.md: no table of layers found")
    return rows


def row_of(folder, rows):
    at = folder
    while at not in rows:
        if "/" not in at:
            return None
        at = at.rsplit("/", 1)[0]
    return rows[at]


def allows(allowed, folder, target):
    if allowed is None:
        return True
    target_folder = target.rsplit("/", 1)[0] if "/" in target else ""
    if target_folder == folder:
        return True
    return target in allowed or f"{target_folder}/" in allowed


def in_library(name, library):
    """Whether <name> is a header of the standard library named: C++'s have no ".h", C's no folder."""
    if library == "c++":
        return "." not in name and "/" not in name
    return name.endswith(".h") and "/" not in name


def unit_of(path):
    """core/messages.cpp and core/messages.h are the unit core/messages."""
    return path.rsplit(".", 1)[0]


def include_circles(includes):
    """The circles among the units of core: each as the list of its units, in include order.

    includes: {path: [project paths it includes]} for the files of core.
    """
    edges = {}
    for path, names in includes.items():
        unit = unit_of(path)
        edges.setdefault(unit, set()).update(
            unit_of(n) for n in names if n.startswith("core/") and unit_of(n) != unit)
    circles, state, stack = [], {}, []

    def visit(unit):
        state[unit] = "open"
        stack.append(unit)
        for below in sorted(edges.get(unit, ())):
            if state.get(below) == "open":
                circles.append(stack[stack.index(below):] + [below])
            elif below not in state:
                visit(below)
        stack.pop()
        state[unit] = "done"

    for unit in sorted(edges):
        if unit not in state:
            visit(unit)
    return circles


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
    rows = layer_table(root / "docs" / "design.md")
    files = subprocess.run(["git", "ls-files"], cwd=root, capture_output=True, text=True,
                           check=True).stdout.split()
    tracked = set(files)
    breaches = []
    core_includes = {}
    for path in files:
        if not SOURCE.search(path):
            continue
        folder = path.rsplit("/", 1)[0] if "/" in path else ""
        row = row_of(folder, rows)
        if row is None:
            breaches.append(f"{path}: its folder has no row in the table of layers")
            continue
        allowed, headers, library = row
        text = (root / path).read_text(encoding="utf-8", errors="replace")
        if path.startswith("core/") and path.endswith((".h", ".cpp")):
            core_includes[path] = [n for k, n in INCLUDE.findall(text) if k == '"']
        for match in INCLUDE.finditer(text):
            kind, name = match.groups()
            line = text.count("\n", 0, match.start()) + 1
            where = f"{path}:{line}: {kind}{name}{'>' if kind == '<' else kind}"
            if kind == '"':
                if name not in tracked:
                    breaches.append(f"{where} names no file from the top of the project")
                elif not allows(allowed, folder, name):
                    breaches.append(f"{where} is above {folder}/ or beside it in the layers")
            elif headers is not None and name not in headers and not in_library(name, library):
                breaches.append(f"{where} is a system header that {folder}/ may not include")
    for circle in include_circles(core_includes):
        breaches.append("units of core include each other: " + " -> ".join(circle))
    for breach in breaches:
        print(breach)
    print(f"{len(files)} files checked, {len(breaches)} breaches")
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
