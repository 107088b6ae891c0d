"""mvdat as a user runs it: its words, exit statuses and the trees it leaves, checked against the
reference model (tests/reference/mvref.py) wherever the model can say what they must be.

Run by ctest with MVDAT and MAKE_SAMPLE naming the programs.
"""

from __future__ import annotations

import subprocess
import sys
from pathlib import Path

import pytest

sys.dont_write_bytecode = True  # no cache beside the sources
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "reference"))

from cli_harness import Listed, make_sample, pack_real_tree  # noqa: E402


@pytest.fixture
def sample(tmp_path) -> Listed:
    """The bundled sample, made afresh in the test's own folder: tests unpack beside it."""
    return make_sample(tmp_path)


@pytest.fixture(scope="module")
def shared_sample(tmp_path_factory) -> Listed:
    """The sample for tests that only read it."""
    return make_sample(tmp_path_factory.mktemp("sample"))


@pytest.fixture(scope="session")
def real_list(tmp_path_factory) -> Path:
    """A real name list: 3,000 files of /usr/share with "\\" between folders, LF after every
    line as find writes it."""
    work = tmp_path_factory.mktemp("real-list")
    found = subprocess.run("find /usr/share -type f 2>/dev/null | head -3000", shell=True, check=True,
                           capture_output=True).stdout
    (work / "lf.list").write_bytes(found.replace(b"/", b"\\"))
    return work / "lf.list"


@pytest.fixture(scope="session")
def real_tree(tmp_path_factory) -> Listed:
    """An archive packed from a real tree: message catalogues in folders per language, beside
    other files; and the list of its files' Names."""
    return pack_real_tree(tmp_path_factory.mktemp("real-tree"))
