"""mvdat create: an archive made from a folder, as a packer makes one (the table in hash order, the
data in the order of the paths), that unpack gives back file for file; what a folder may hold that
an archive cannot (links, special files, empty folders, "\\" in a file's name, Names that hash
alike) left out with a warning each; the archive itself never packed into itself.
"""

from __future__ import annotations

import os
import shutil
import struct

import pytest

import mvref
from cli_harness import disk_tree, files_of, last_line, run


def names_of(tree) -> list[bytes]:
    """The Names of the files below tree, with "\\" between folders."""
    return sorted(os.fsencode(p.relative_to(tree)).replace(b"/", b"\\") for p in tree.rglob("*") if p.is_file())


def write_list(path, names: list[bytes]) -> None:
    path.write_bytes(b"".join(name + b"\r\n" for name in names))


def test_every_file_of_a_real_tree_comes_back_byte_for_byte(real_tree, tmp_path):
    tree = real_tree.folder / "tree"
    done = run("create", tree, "-o", tmp_path / "new.dat")
    assert done.returncode == 0, done.stderr
    names = names_of(tree)
    assert done.stderr.decode() == f"{len(names)} files stored, {(tmp_path / 'new.dat').stat().st_size} bytes written\n"
    write_list(tmp_path / "new.list", names)
    back = run("unpack", tmp_path / "new.dat", "--names", tmp_path / "new.list", "-o", tmp_path / "back")
    assert back.returncode == 0, back.stderr
    assert disk_tree(tmp_path / "back") == disk_tree(tree)


def test_the_table_is_in_hash_order_and_the_data_in_the_order_of_the_paths(real_tree, tmp_path):
    tree = real_tree.folder / "tree"
    assert run("create", tree, "-o", tmp_path / "new.dat").returncode == 0
    entries = mvref.read_archive((tmp_path / "new.dat").read_bytes())
    hashes = [e.name_hash for e in entries]
    assert hashes == sorted(hashes)
    # A packer compares Names byte by byte with a to z read as A to Z, as the hash reads them.
    by_path = sorted(names_of(tree), key=lambda name: name.upper())
    by_offset = {e.name_hash: e.offset for e in entries}
    assert [by_offset[mvref.gethash(6, name)] for name in by_path] == sorted(by_offset.values())
    # The data starts right after the table, with nothing between entries.
    assert min(by_offset.values()) == 4 + 12 * len(entries)
    again = run("create", tree, "-o", tmp_path / "again.dat")
    assert (tmp_path / "again.dat").read_bytes() == (tmp_path / "new.dat").read_bytes()


@pytest.fixture
def awkward(tmp_path):
    """A folder with what an archive cannot hold beside plain files."""
    tree = tmp_path / "tree"
    (tree / "Data" / "deep").mkdir(parents=True)
    (tree / "Data" / "deep" / "a.txt").write_bytes(b"a")
    (tree / "Data" / "b.txt").write_bytes(b"bb")
    (tree / "Empty" / "Inner").mkdir(parents=True)
    (tree / "back\\slash.txt").write_bytes(b"would be a folder and a file")
    (tree / "link.txt").symlink_to("/etc/passwd")
    (tree / "Data" / "folder-link").symlink_to(tree / "Data" / "deep", target_is_directory=True)
    os.mkfifo(tree / "pipe")
    # Two Names of one hash (the hash skips "."), and an unknown entry's file.
    (tree / "1.7.1.1.txt").write_bytes(b"first")
    (tree / "1.7.11.txt").write_bytes(b"second")
    (tree / "__Unknown").mkdir()
    (tree / "__Unknown" / "784C2DC8").write_bytes(b"unknown")
    (tree / "empty.bin").write_bytes(b"")
    return tmp_path, tree


def test_what_an_archive_cannot_hold_is_left_out_with_a_warning_each(awkward):
    work, tree = awkward
    done = run("create", tree, "-o", work / "new.dat")
    assert done.returncode == 0, done.stderr
    h = mvref.hash_text(mvref.gethash(6, b"1.7.1.1.txt"))
    assert done.stderr.decode().splitlines() == [
        'mvdat: warning: "Data\\folder-link" is a symbolic link; not read',
        'mvdat: warning: "link.txt" is a symbolic link; not read',
        'mvdat: warning: "pipe" is not a plain file; not read',
        'mvdat: warning: "back\\slash.txt" is a file whose own name holds "\\", which a Name reads between folders; '
        "not stored",
        'mvdat: warning: "Empty\\Inner\\" is an empty folder; an archive holds files only, so it is not stored',
        f'mvdat: warning: "1.7.11.txt" not added: an entry already has its hash {h}',
        f"5 files stored, {(work / 'new.dat').stat().st_size} bytes written"]
    stored = [b"1.7.1.1.txt", b"Data\\b.txt", b"Data\\deep\\a.txt", b"empty.bin"]
    write_list(work / "new.list", stored)
    back = run("unpack", work / "new.dat", "--names", work / "new.list", "-o", work / "back")
    assert back.returncode == 0, back.stderr
    assert files_of(disk_tree(work / "back")) == {
        (b"1.7.1.1.txt",): b"first", (b"Data", b"b.txt"): b"bb", (b"Data", b"deep", b"a.txt"): b"a",
        (b"empty.bin",): b"", (b"__Unknown", b"784C2DC8"): b"unknown"}
    entries = mvref.read_archive((work / "new.dat").read_bytes())
    assert 0x784C2DC8 in [e.name_hash for e in entries]  # the unknown-name form gives its hash back


# The list before (None: no list), what it holds after, and the lines of stderr after the
# archive's summary. The Names go in the order of their data, the unknown-name form not at all.
NAMES_OUT = [
    (None, b"1.7.1.1.txt\r\nData\\b.txt\r\nData\\deep\\a.txt\r\nempty.bin\r\n", ["4 names appended to {list}"]),
    # A line of its own after a last line without a break; a Name listed already goes once.
    (b"Data\\b.txt\r\nother.txt", b"Data\\b.txt\r\nother.txt\r\n1.7.1.1.txt\r\nData\\deep\\a.txt\r\nempty.bin\r\n",
     ["3 names appended to {list}"]),
    # A line whose hash a stored Name has keeps it: unpack then names that entry by the line.
    (b"1.7.11.txt\n", b"1.7.11.txt\nData\\b.txt\r\nData\\deep\\a.txt\r\nempty.bin\r\n",
     ['mvdat: "1.7.1.1.txt" not appended: "1.7.11.txt" has its hash', "3 names appended to {list}"]),
]


@pytest.mark.parametrize("before, after, said", NAMES_OUT, ids=["no list", "listed already", "hashed alike"])
def test_names_out_appends_the_names_stored(awkward, before, after, said):
    work, tree = awkward
    listed = work / "names.list"
    if before is not None:
        listed.write_bytes(before)
    done = run("create", tree, "-o", work / "new.dat", "--names-out", listed)
    assert done.returncode == 0, done.stderr
    lines = done.stderr.decode().splitlines()
    assert lines[lines.index(f"5 files stored, {(work / 'new.dat').stat().st_size} bytes written") + 1:] == [
        line.format(list=listed) for line in said]
    assert listed.read_bytes() == after
    # The list finds every entry by the Name it was stored under.
    back = run("unpack", work / "new.dat", "--names", listed, "-o", work / "back")
    assert back.returncode == 0, back.stderr
    first = "1.7.11.txt" if before == b"1.7.11.txt\n" else "1.7.1.1.txt"
    assert files_of(disk_tree(work / "back")) == {
        (first.encode(),): b"first", (b"Data", b"b.txt"): b"bb", (b"Data", b"deep", b"a.txt"): b"a",
        (b"empty.bin",): b"", (b"__Unknown", b"784C2DC8"): b"unknown"}


def test_a_list_that_cannot_take_names_fails_before_the_archive_is_written(awkward):
    work, tree = awkward
    listed = work / "held.list"
    listed.write_bytes(b"a.txt\r\n\0b.txt\r\n")
    done = run("create", tree, "-o", work / "new.dat", "--names-out", listed)
    assert done.returncode == 1
    assert done.stderr.decode() == (f'mvdat: "{listed}" holds a zero byte (at byte 7), where the list ends: no name '
                                    "appended after it would be read, so none is.\n")
    assert listed.read_bytes() == b"a.txt\r\n\0b.txt\r\n"
    assert not (work / "new.dat").exists()


def test_the_archive_made_inside_the_folder_is_not_packed_into_itself(awkward):
    work, tree = awkward
    first = run("create", ".", "-o", "new.dat", cwd=tree)
    assert first.returncode == 0, first.stderr
    made = (tree / "new.dat").read_bytes()
    again = run("create", ".", "-o", "new.dat", cwd=tree)  # beside and over the one the first run wrote
    assert again.returncode == 0, again.stderr
    assert (tree / "new.dat").read_bytes() == made
    assert last_line(again.stderr).startswith("5 files stored, ")


@pytest.mark.parametrize("args, status, error", [
    (["create", "{work}/none", "-o", "{work}/x.dat"], 1, 'mvdat: No folder "{work}/none" to pack.'),
    (["create", "{work}/tree"], 2, "mvdat: create needs -o/--output NEW"),
    (["create", "-o", "{work}/x.dat"], 2, "mvdat: create takes one DIR"),
    (["create", "{work}/tree", "{work}/tree", "-o", "{work}/x.dat"], 2, "mvdat: create takes one DIR"),
    (["create", "{work}/tree", "-o", "-"], 2, "mvdat: create writes NEW as a file, and -o - names none"),
    # The list would be replaced by the archive, or the archive by itself with lines after it.
    (["create", "{work}/tree", "-o", "{work}/x.dat", "--names-out", "{work}/x.dat"], 2,
     'mvdat: option --names-out: "{work}/x.dat" is an archive of the run, not a name list'),
    (["create", "{work}/tree", "-o", "{work}/names.list", "--names-out", "{work}/tree/../names.list"], 2,
     'mvdat: option --names-out: "{work}/tree/../names.list" is an archive of the run, not a name list'),
])
def test_create_errors(tmp_path, args, status, error):
    (tmp_path / "tree").mkdir()
    (tmp_path / "names.list").write_bytes(b"a.txt\r\n")
    done = run(*(a.format(work=tmp_path) for a in args))
    assert done.returncode == status
    assert done.stderr.decode().splitlines()[0] == error.format(work=tmp_path)
    assert not (tmp_path / "x.dat").exists()
    assert (tmp_path / "names.list").read_bytes() == b"a.txt\r\n"


def test_a_file_too_large_for_the_format_writes_nothing(tmp_path):
    (tmp_path / "tree").mkdir()
    with open(tmp_path / "tree" / "big.bin", "wb") as big:
        big.truncate(1 << 32)
    done = run("create", tmp_path / "tree", "-o", tmp_path / "x.dat")
    assert done.returncode == 1
    assert last_line(done.stderr) == (f'mvdat: The file "{tmp_path}/tree/big.bin" is too large for a DAT archive: '
                                      "4294967296 bytes, at most 4294967295.")
    assert not (tmp_path / "x.dat").exists()
    assert [p for p in os.listdir(tmp_path) if p.startswith(".mvdat-")] == []


def test_names_in_a_code_page(tmp_path):
    tree = tmp_path / "tree"
    (tree / "Sounds").mkdir(parents=True)
    (tree / "Sounds" / "café.wav").write_bytes(b"coffee")
    done = run("create", tree, "-o", tmp_path / "new.dat", "--name-encoding", "cp1252")
    assert done.returncode == 0, done.stderr
    name = "Sounds\\café.wav".encode("cp1252")
    assert [e.name_hash for e in mvref.read_archive((tmp_path / "new.dat").read_bytes())] == [mvref.gethash(6, name)]
    # The Names appended are the ones stored: in the code page, as a packer of it lists them.
    assert run("create", tree, "-o", tmp_path / "new.dat", "--name-encoding", "cp1252",
               "--names-out", tmp_path / "cp.list").returncode == 0
    assert (tmp_path / "cp.list").read_bytes() == name + b"\r\n"
    back = run("unpack", tmp_path / "new.dat", "--names", tmp_path / "cp.list", "--name-encoding", "cp1252",
               "-o", tmp_path / "back")
    assert back.returncode == 0, back.stderr
    assert disk_tree(tmp_path / "back") == disk_tree(tree)

    (tree / "日本.txt").write_bytes(b"x")
    refused = run("create", tree, "-o", tmp_path / "refused.dat", "--name-encoding", "cp1252")
    assert refused.returncode == 1
    assert refused.stderr.decode().splitlines()[-1] == (f'mvdat: The file "{tree}/日本.txt" has no Name in the code page: its '
                                         'component "日本.txt" does not convert to cp1252.')
    assert not (tmp_path / "refused.dat").exists()


def test_an_empty_folder_makes_an_empty_archive(tmp_path):
    (tmp_path / "tree").mkdir()
    done = run("create", tmp_path / "tree", "-o", tmp_path / "x.dat")
    assert (done.returncode, done.stderr) == (0, b"0 files stored, 4 bytes written\n")
    assert (tmp_path / "x.dat").read_bytes() == struct.pack("<I", 0)
