#!/usr/bin/env python3
"""check_links.py: the links of the project's Markdown pages lead somewhere.

    check_links.py ROOT

Every page is README.md, bench/README.md and docs/*.md. In each, a link or a picture
(`[text](target)`, `![text](target)`) that is not a web address must name a file or folder of
the tree, relative to the page, and its `#anchor` a heading of that page as the forge makes
anchors of headings. A path in backticks that starts with a folder of the tree
(`scripts/test.sh`, `core/paths.h`, or a program by the name of its source: `bench/run_timed`)
must stand too, so that a file moved or renamed is not left named where it was. Prints each fault and ends with status 1 when there is one.
"""
import re
import sys
from pathlib import Path

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
CODE = re.compile(r"`([^`\s]+)`")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^\s*```")
# The folders of the tree whose paths the pages name; build/ is made by the build, not kept.
TREE_FOLDERS = ("app", "bench", "cli", "cmake", "core", "debian", "docs", "examples", "fuzz", "mvlib",
                "platform", "python", "scripts", "tests", "tools")


def pages(root: Path) -> list[Path]:
    return [root / "README.md", root / "bench" / "README.md", *sorted((root / "docs").glob("*.md"))]


def anchor(heading: str) -> str:
    """The anchor the forge gives a heading: lower case, punctuation dropped, blanks as '-'."""
    text = re.sub(r"[`*_]|\[([^\]]*)\]\([^)]*\)", lambda m: m.group(1) or "", heading).lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(page: Path) -> set[str]:
    found: set[str] = set()
    counts: dict[str, int] = {}
    in_code = False
    for line in page.read_text(encoding="utf-8").splitlines():
        if FENCE.match(line):
            in_code = not in_code
            continue
        match = HEADING.match(line)
        if match and not in_code:
            base = anchor(match.group(1))
            n = counts.get(base, 0)
            counts[base] = n + 1
            found.add(base if n == 0 else f"{base}-{n}")
    return found


def prose_lines(page: Path):
    """The lines of a page outside its code blocks, with their numbers."""
    in_code = False
    for number, line in enumerate(page.read_text(encoding="utf-8").splitlines(), 1):
        if FENCE.match(line):
            in_code = not in_code
            continue
        if not in_code:
            yield number, line


def tree_path(text: str) -> str | None:
    """The path of the tree that a backticked text names, or None when it names none."""
    path = text.rstrip(".,:;")
    first = path.split("/", 1)[0]
    if "/" not in path or first not in TREE_FOLDERS:
        return None
    # A pattern or a placeholder (`cli/NAME_command.cpp`, `.mvdat-PID.tmp`), not a file.
    if re.search(r"[*?{}<>$|]|\.\.\.|(^|/)[A-Z]+(_|$)", path):
        return None
    return path


def stands(root: Path, path: str) -> bool:
    """Whether the tree has the path, or the source that a program or unit of that name is
    built from (`bench/run_timed` from run_timed.c, `core/messages` from messages.h)."""
    stem = root / (path[: -len(".exe")] if path.endswith(".exe") else path)
    return (root / path).exists() or any(stem.with_name(stem.name + suffix).exists()
                                         for suffix in (".c", ".cpp", ".h", ".py", ".sh"))


def faults(root: Path) -> list[str]:
    found = []
    for page in pages(root):
        where = page.relative_to(root)
        for number, line in prose_lines(page):
            for target in LINK.findall(line):
                if re.match(r"[a-z]+:", target):
                    continue
                path, _, fragment = target.partition("#")
                linked = (page.parent / path).resolve() if path else page
                if not linked.exists():
                    found.append(f"{where}:{number}: {target}: no such file")
                elif fragment and linked.suffix == ".md" and fragment not in anchors(linked):
                    found.append(f"{where}:{number}: {target}: no heading of that anchor")
            for text in CODE.findall(line):
                path = tree_path(text)
                if path and not stands(root, path):
                    found.append(f"{where}:{number}: `{text}`: no such file in the tree")
    return found


def main() -> int:
    root = Path(sys.argv[1]).resolve()
    found = faults(root)
    for fault in found:
        print(fault)
    print(f"{len(pages(root))} pages, {len(found)} faults")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
