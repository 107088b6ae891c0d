"""The link check on small trees: each case a page of the tree, and the faults it must find."""
from pathlib import Path

import pytest

import check_links

GUIDE = "# Guide\n\n## Name lists\n\n## Name lists\n\n## `mvdat mount` (Linux)\n\n```sh\n# not a heading\n```\n"

CASES = [
    ("a link to a page that stands", "[guide](docs/guide.md)", []),
    ("a link to a page that does not", "[gone](docs/gone.md)", ["docs/gone.md: no such file"]),
    ("a picture that stands", "![the window](docs/window.png)", []),
    ("a picture that does not", "![the window](docs/shot.png)", ["docs/shot.png: no such file"]),
    ("an anchor of a heading", "[lists](docs/guide.md#name-lists)", []),
    ("the anchor of a repeated heading", "[again](docs/guide.md#name-lists-1)", []),
    ("an anchor of a heading with code and brackets", "[mount](docs/guide.md#mvdat-mount-linux)", []),
    ("an anchor of no heading", "[x](docs/guide.md#speed)", ["docs/guide.md#speed: no heading of that anchor"]),
    ("a comment in a code block is no heading", "[x](docs/guide.md#not-a-heading)",
     ["docs/guide.md#not-a-heading: no heading of that anchor"]),
    ("a web address", "[web](https://example.invalid/x)", []),
    ("a path of the tree that stands", "`scripts/run.sh` runs it", []),
    ("a path of the tree moved away", "`scripts/old.sh` runs it", ["`scripts/old.sh`: no such file in the tree"]),
    ("a program by its source", "`bench/timer` and `bench/timer.exe`", []),
    ("a placeholder and a pattern", "`cli/NAME_command.cpp`, `scripts/*.sh`, `docs/...`", []),
    ("a path outside the tree's folders", "`build/native/bin/mvdat`, `/usr/bin/mvdat`", []),
    ("a path in a code block", "```sh\nbash scripts/old.sh `scripts/old.sh`\n```", []),
]


def tree(root: Path, readme: str) -> None:
    (root / "docs").mkdir()
    (root / "bench").mkdir()
    (root / "scripts").mkdir()
    (root / "README.md").write_text(readme + "\n", encoding="utf-8")
    (root / "bench" / "README.md").write_text("# Benchmarks\n", encoding="utf-8")
    (root / "bench" / "timer.c").write_text("", encoding="utf-8")
    (root / "docs" / "guide.md").write_text(GUIDE, encoding="utf-8")
    (root / "docs" / "window.png").write_bytes(b"")
    (root / "scripts" / "run.sh").write_text("", encoding="utf-8")


@pytest.mark.parametrize("readme, expected", [case[1:] for case in CASES], ids=[case[0] for case in CASES])
def test_faults(tmp_path: Path, readme: str, expected: list[str]) -> None:
    tree(tmp_path, readme)
    found = check_links.faults(tmp_path)
    assert [fault.split(": ", 1)[1] for fault in found] == expected
    assert all(fault.startswith("README.md:") for fault in found)


def test_a_fault_in_a_docs_page_names_the_page_and_line(tmp_path: Path) -> None:
    tree(tmp_path, "fine")
    (tmp_path / "docs" / "other.md").write_text("# Other\n\nsee [guide](guide.md) and [gone](../gone.md)\n",
                                               encoding="utf-8")
    assert check_links.faults(tmp_path) == ["docs/other.md:3: ../gone.md: no such file"]
