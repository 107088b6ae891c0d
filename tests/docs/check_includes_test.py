"""check_includes_test.py: check_includes.py on small trees, each with the include lines of one case."""
import pathlib
import subprocess
import sys

import pytest

SCRIPT = pathlib.Path(__file__).with_name("check_includes.py")

DESIGN = """# Design

## Layers

| folder | may include | system headers | never |
|---|---|---|---|
| `core/` | nothing | the C++ library | |
| `cli/` | `core/` | the C++ library | |

## Next
"""

# Each case: {file: [the project files it includes]}, and the breaches the check must print
# (an empty list: the tree passes).
CASES = {
    "a .cpp includes what includes it": (
        {"core/a.h": [], "core/a.cpp": ["core/a.h", "core/b.h"], "core/b.h": [], "core/b.cpp": ["core/a.h"]},
        ["units of core include each other: core/a -> core/b -> core/a"]),
    "a header includes what includes it through its .cpp": (
        {"core/a.h": ["core/b.h"], "core/b.h": [], "core/b.cpp": ["core/b.h", "core/a.h"]},
        ["units of core include each other: core/a -> core/b -> core/a"]),
    "three units round through their .cpps": (
        {"core/a.h": [], "core/a.cpp": ["core/b.h"], "core/b.h": [], "core/b.cpp": ["core/c.h"],
         "core/c.h": [], "core/c.cpp": ["core/a.h"]},
        ["units of core include each other: core/a -> core/b -> core/c -> core/a"]),
    "includes that all run one way": (
        {"core/a.h": [], "core/a.cpp": ["core/a.h", "core/b.h"], "core/b.h": ["core/c.h"], "core/b.cpp": ["core/c.h"],
         "core/c.h": [], "cli/x.cpp": ["core/a.h", "core/b.h"]},
        []),
    "a unit's own header and .cpp": (
        {"core/a.h": [], "core/a.cpp": ["core/a.h"]},
        []),
    "core including a folder above it": (
        {"core/a.h": [], "core/a.cpp": ["cli/x.h"], "cli/x.h": []},
        ['core/a.cpp:1: "cli/x.h" is above core/ or beside it in the layers']),
}


def make_tree(root, files):
    (root / "docs").mkdir()
    (root / "docs" / "design.md").write_text(DESIGN)
    for path, includes in files.items():
        target = root / path
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text("".join(f'#include "{name}"\n' for name in includes))
    subprocess.run(["git", "init", "-q", str(root)], check=True)
    subprocess.run(["git", "-C", str(root), "add", "."], check=True)


@pytest.mark.parametrize("case", CASES)
def test_check_includes(tmp_path, case):
    files, breaches = CASES[case]
    make_tree(tmp_path, files)
    run = subprocess.run([sys.executable, str(SCRIPT), str(tmp_path)], capture_output=True, text=True)
    printed = run.stdout.splitlines()
    assert printed[:-1] == breaches
    assert printed[-1] == f"{len(files) + 1} files checked, {len(breaches)} breaches"
    assert run.returncode == (1 if breaches else 0)
