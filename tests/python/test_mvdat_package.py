"""The package mvdat as scripts and type checkers see it: its version, reprs, entries by Name,
unpack's overwrite and dry_run and repack against the mvdat program, and its type stubs
against the module (mypy's stubtest).

Run by ctest with PYTHONPATH naming the built package, MVDAT and MAKE_SAMPLE the programs and
MVDAT_VERSION the project's version.
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

sys.dont_write_bytecode = True
HERE = Path(__file__).resolve().parent
sys.path[:0] = [str(HERE.parent / "cli"), str(HERE.parent / "reference")]
from cli_harness import files_and_links as tree, pack_real_tree  # noqa: E402

import mvdat  # noqa: E402

MVDAT = os.environ["MVDAT"]


def run(*args, status=0):
    done = subprocess.run([MVDAT, *map(str, args)], capture_output=True, stdin=subprocess.DEVNULL)
    assert done.returncode == status, done.stderr
    return done.stderr.decode().splitlines()


def numbers(line: str) -> list[int]:
    """The counts of a summary line, before the folder it names."""
    return [int(n) for n in re.findall(r"\b\d+\b", line.split(" into ")[0])]


@pytest.fixture(scope="module")
def sample(tmp_path_factory):
    folder = tmp_path_factory.mktemp("sample")
    subprocess.run([os.environ["MAKE_SAMPLE"], str(folder)], check=True, stdout=subprocess.DEVNULL)
    return folder / "sample.dat", folder / "FileNames.list"


def test_the_version_is_the_projects_and_mvdats():
    assert mvdat.__version__ == os.environ["MVDAT_VERSION"]
    version = subprocess.run([MVDAT, "--version"], capture_output=True, check=True, text=True).stdout
    assert version == "mvdat %s\n" % mvdat.__version__


def test_the_classes_are_the_packages():
    assert [getattr(mvdat, c).__module__ for c in ("Error", "NameList", "Entry", "Archive", "UnpackSummary",
                                                    "RepackSummary")] == ["mvdat"] * 6


def test_reprs(sample, tmp_path):
    archive_path, list_path = sample
    names = mvdat.NameList(list_path)
    archive = mvdat.Archive(archive_path, names)
    unpacked = mvdat.unpack(archive_path, tmp_path / "out", names)
    (tmp_path / "out" / "extra.txt").write_bytes(b"x")
    repacked = mvdat.repack(archive_path, tmp_path / "out", tmp_path / "new.dat", names)
    cases = [
        (names, "<mvdat.NameList of 297 lines>"),
        (mvdat.NameList(b""), "<mvdat.NameList of 0 lines>"),
        (archive, "<mvdat.Archive %r, 321 entries>" % str(archive_path)),
        (unpacked, "UnpackSummary(listed=321, written=320, replaced=0, skipped=0, shared_name=1, "
                   "bytes_written=326742, output_folder=%r)" % ("%s/" % (tmp_path / "out"))),
        (repacked, "RepackSummary(kept=321, replaced=0, added=0, bytes_written=%d, unnamed=[b'extra.txt'], "
                   "not_read=[])" % archive_path.stat().st_size),
    ]
    for value, shown in cases:
        assert repr(value) == shown
    archive.close()
    assert repr(archive) == "<mvdat.Archive %r, 321 entries, closed>" % str(archive_path)


def test_an_invalid_archive_names_no_output_folder(tmp_path):
    (tmp_path / "bad.dat").write_bytes(b"\xff\xff\xff\xff")
    with pytest.raises(mvdat.Error):
        mvdat.unpack(tmp_path / "bad.dat", dry_run=True)
    empty = tmp_path / "empty.dat"
    empty.write_bytes(b"\0\0\0\0")
    assert mvdat.unpack(empty, dry_run=True).output_folder == "%s/" % (tmp_path / "empty")


def test_an_entry_by_its_name(sample):
    archive_path, list_path = sample
    archive = mvdat.Archive(archive_path, mvdat.NameList(list_path))
    twice = [e.index for e in archive if e.name == b"Textures\\Terrain\\grass_04.dds"]
    assert len(twice) == 2
    unknown = next(e for e in archive if not e.known)
    cases = [
        (b"Textures\\Terrain\\grass_01.dds", 0),
        ("Textures\\Terrain\\grass_01.dds", 0),  # a str is its Latin-1 bytes
        (b"Textures\\Terrain\\grass_04.dds", twice[0]),  # the first of a Name, as an unpack writes it
        (unknown.name, unknown.index),
    ]
    for name, index in cases:
        assert archive[name].index == index
    for missing in (b"textures\\terrain\\grass_01.dds", b"Textures/Terrain/grass_01.dds", b""):
        with pytest.raises(KeyError) as raised:
            archive[missing]
        assert raised.value.args == (missing,)
    with pytest.raises(TypeError):
        archive[1.5]


@pytest.mark.parametrize("options, fields", [
    ([], ("listed", "written", "skipped", "shared_name", "bytes_written")),
    (["--overwrite"], ("listed", "written", "replaced", "shared_name", "bytes_written")),
    (["--dry-run"], ("listed", "written", "skipped", "shared_name", "bytes_written")),
    (["--dry-run", "--overwrite"], ("listed", "written", "replaced", "shared_name", "bytes_written")),
])
def test_unpack_overwrite_and_dry_run_do_what_mvdat_unpack_does(sample, tmp_path, options, fields):
    # Both start from an output folder that holds a file of another run, a changed entry and a
    # link at a target.
    archive_path, list_path = sample
    for side in ("module", "program"):
        out = tmp_path / side
        mvdat.unpack(archive_path, out, mvdat.NameList(list_path), only="Data/**")
        (out / "Data" / "items_01.xml").write_bytes(b"changed")
        (out / "Data" / "old.txt").write_bytes(b"of another run")
        (out / "Data" / "items_02.xml").unlink()
        (out / "Data" / "items_02.xml").symlink_to(tmp_path / "outside")
    summary = mvdat.unpack(archive_path, tmp_path / "module", mvdat.NameList(list_path),
                           overwrite="--overwrite" in options, dry_run="--dry-run" in options)
    shown = run("unpack", archive_path, "-o", tmp_path / "program", "--names", list_path, *options)[-1]
    assert tree(tmp_path / "module") == tree(tmp_path / "program")
    assert [getattr(summary, f) for f in fields] == numbers(shown)
    assert summary.output_folder == "%s/" % (tmp_path / "module")
    assert shown.endswith(" into %s/" % (tmp_path / "program"))
    assert not (tmp_path / "outside").exists()


@pytest.fixture(scope="module")
def real(tmp_path_factory):
    """A real tree packed by mvdat repack --add, its name list, and the paths of its files."""
    real = pack_real_tree(tmp_path_factory.mktemp("real"))
    return real, sorted(p.relative_to(real.folder / "tree") for p in (real.folder / "tree").rglob("*") if p.is_file())


@pytest.mark.parametrize("add", [False, True])
def test_repack_writes_what_mvdat_repack_writes(real, tmp_path, add):
    real_tree, files = real
    folder = tmp_path / "folder"
    mvdat.unpack(real_tree.archive, folder, real_tree.names)
    (folder / files[0]).write_bytes(b"changed")
    (folder / "new" / "file.txt").parent.mkdir()
    (folder / "new" / "file.txt").write_bytes(b"added")
    (folder / "link").symlink_to(folder / files[1])
    summary = mvdat.repack(real_tree.archive, folder, tmp_path / "module.dat", real_tree.names, add=add)
    lines = run("repack", real_tree.archive, folder, "-o", tmp_path / "program.dat", "--names", real_tree.names,
                *(["--add"] if add else []))
    assert (tmp_path / "module.dat").read_bytes() == (tmp_path / "program.dat").read_bytes()
    assert [summary.kept, summary.replaced, summary.added, summary.bytes_written] == numbers(lines[-1])
    assert (summary.kept, summary.replaced, summary.added) == (len(files) - 1, 1, int(add))
    assert summary.unnamed == ([] if add else [b"new\\file.txt"])
    assert summary.not_read == [b"link"]
    assert len(lines) == 1 + len(summary.unnamed) + len(summary.not_read)  # a warning each, then the summary


def test_repack_may_replace_its_original_and_fails_as_mvdat_repack_does(sample, tmp_path):
    archive_path, list_path = sample
    original = tmp_path / "a.dat"
    shutil.copy(archive_path, original)
    mvdat.unpack(original, tmp_path / "folder", list_path)
    (tmp_path / "folder" / "Data" / "items_01.xml").write_bytes(b"changed")
    summary = mvdat.repack(original, tmp_path / "folder", original, list_path)
    assert summary.replaced == 1
    with mvdat.Archive(original, list_path) as repacked:
        assert repacked.read(repacked["Data\\items_01.xml"]) == b"changed"
    message = run("repack", original, tmp_path / "none", "-o", tmp_path / "x.dat", "--names", list_path, status=1)[-1]
    with pytest.raises(mvdat.Error) as raised:
        mvdat.repack(original, tmp_path / "none", tmp_path / "x.dat")
    assert message == "mvdat: %s." % raised.value  # mvdat puts its name first and ends the message with a stop
    assert not (tmp_path / "x.dat").exists()


def test_the_stubs_are_the_modules():
    # stubtest compares every name of the stubs with the module, and the signatures that the
    # module shows (gethash, unpack, repack) argument by argument.
    done = subprocess.run([sys.executable, "-m", "mypy.stubtest", "mvdat", "--allowlist",
                           str(HERE / "stubtest-allowlist.txt")], capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
