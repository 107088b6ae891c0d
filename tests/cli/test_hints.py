"""The hints where users stumble: hash of a name with "/", an output folder beside the archive that
the system refuses, and the entries an earlier entry's Name kept from being written. A hint is a
line on stderr; what the command prints and does stays as it is.
"""

from __future__ import annotations

import os
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest

import mvref
from cli_harness import RUN_TIMEOUT_S, command, environment, make_sample, run, shared_name_hint, summary

SLASHED = b"doc/git/README"
BACKSLASHED = b"doc\\git\\README"


def hash_line(name: bytes) -> bytes:
    return mvref.hash_text(mvref.gethash(6, name)).encode() + b"  " + name + b"\n"


def slash_hint(name: bytes, more: int = 0) -> str:
    backslashed = name.replace(b"/", b"\\")
    hint = (f'mvdat: hint: "{name.decode()}" has "/" between folders; Names have "\\", which the hash skips: '
            f'"{backslashed.decode()}" has the hash {mvref.hash_text(mvref.gethash(6, backslashed))}')
    if more:
        hint += f' ({more} more {"name holds" if more == 1 else "names hold"} "/")'
    return hint


@pytest.mark.parametrize("names, given, hint", [
    ([SLASHED], "operands", slash_hint(SLASHED)),
    ([b"a.txt", SLASHED, b"x/y", b"p/q/r"], "operands", slash_hint(SLASHED, 2)),
    ([b"a.txt", SLASHED, b"x/y"], "stdin", slash_hint(SLASHED, 1)),
    ([BACKSLASHED, b"a.txt"], "operands", None),
    ([BACKSLASHED, b"a.txt"], "stdin", None),
])
def test_hash_of_a_name_with_slashes_hints_at_backslashes_and_hashes_it_as_given(names, given, hint):
    done = run("hash", *names) if given == "operands" else run("hash", input=b"\r\n".join(names))
    assert done.returncode == 0
    assert done.stdout == b"".join(hash_line(n) for n in names)
    assert done.stderr.decode().splitlines() == ([hint] if hint else [])


@pytest.fixture
def refusing_folder():
    """A folder that the user who runs mvdat cannot write into, holding the sample, and how to run
    mvdat as that user: root is refused nothing, so as root the run is another user's."""
    folder = Path(tempfile.mkdtemp(prefix="mvdat-refused-", dir="/tmp"))
    os.chmod(folder, 0o755)
    sample = make_sample(folder)
    archive = folder / "game" / "data.dat"
    archive.parent.mkdir()
    shutil.move(sample.archive, archive)
    os.chmod(archive.parent, 0o555)
    prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] if os.geteuid() == 0 else []
    yield archive, sample.names, prefix
    os.chmod(archive.parent, 0o755)
    shutil.rmtree(folder)


def run_as(prefix: list[str], *args) -> subprocess.CompletedProcess:
    return subprocess.run(prefix + command(*args), capture_output=True, env=environment(), timeout=RUN_TIMEOUT_S)


@pytest.mark.skipif(os.geteuid() == 0 and shutil.which("setpriv") is None, reason="root is refused nothing")
def test_an_output_folder_the_system_refuses_suggests_another(refusing_folder):
    archive, names, prefix = refusing_folder
    done = run_as(prefix, "unpack", archive, "--names", names)
    lines = done.stderr.decode().splitlines()
    assert done.returncode == 1
    assert lines[0].startswith(f'mvdat: {archive}: Cannot create file "{archive.parent}/data/')
    assert lines[0].endswith(". Permission denied.")
    assert lines[1] == (f'mvdat: hint: the output folder "{archive.parent}/data/" goes beside the archive, where the '
                        "system refused it; -o DIR unpacks into another folder")
    assert not (archive.parent / "data").exists()


@pytest.mark.skipif(os.geteuid() == 0 and shutil.which("setpriv") is None, reason="root is refused nothing")
def test_with_an_output_folder_given_there_is_no_such_hint(refusing_folder):
    archive, names, prefix = refusing_folder
    done = run_as(prefix, "unpack", archive, "--names", names, "-o", archive.parent / "out")
    assert done.returncode == 1
    assert [line for line in done.stderr.decode().splitlines() if line.startswith("mvdat: hint")] == []


def test_entries_kept_from_being_written_by_an_earlier_name_get_a_hint_before_the_summary(tmp_path):
    # Two Names of one hash (the hash skips "."), and a Name twice: 2 entries of 4 not written.
    a, b = b"1.7.1.1.txt", b"1.7.11.txt"
    assert mvref.gethash(6, a) == mvref.gethash(6, b)
    records = [(mvref.gethash(6, a), 52, 1), (mvref.gethash(6, b), 53, 1), (mvref.gethash(6, b"c"), 54, 1),
               (mvref.gethash(6, b"c"), 55, 1)]
    (tmp_path / "t.dat").write_bytes(mvref.build_archive(records, b"abcd"))
    (tmp_path / "n.list").write_bytes(a + b"\n" + b + b"\nc\n")
    done = run("unpack", tmp_path / "t.dat", "--names", tmp_path / "n.list")
    assert done.returncode == 0
    assert done.stderr.decode().splitlines() == [shared_name_hint(2, tmp_path / "t.dat"),
                                                 summary(4, 2, 0, 2, 2, into=tmp_path / "t")]
    assert sorted(os.listdir(tmp_path / "t")) == [a.decode(), "c"]
    # list -l shows them, with their hashes and offsets.
    listed = run("list", "-l", tmp_path / "t.dat", "--names", tmp_path / "n.list").stdout.decode().splitlines()
    assert len([row for row in listed if row.endswith(a.decode())]) == 2


@pytest.mark.parametrize("args, hinted", [([], True), (["-q"], False)], ids=["shown", "quiet"])
def test_the_hint_of_the_sample(sample, args, hinted):
    done = run("unpack", sample.archive, *sample.names_args, *args)
    assert done.returncode == 0
    assert (shared_name_hint(1, sample.archive) in done.stderr.decode().splitlines()) == hinted


def test_no_hint_where_every_entry_is_written(real_tree, tmp_path):
    done = run("unpack", real_tree.archive, *real_tree.names_args, "-o", tmp_path / "out")
    assert done.returncode == 0
    assert [line for line in done.stderr.decode().splitlines() if line.startswith("mvdat: hint")] == []
