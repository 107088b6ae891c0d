"""mvdat repack on the sample and on files of every size: the round trip, changed and added files,
a file too large for the format, and in-place runs that leave the original whole when they fail.
"""

from __future__ import annotations

import os

import pytest

import mvref
from cli_harness import disk_tree, last_line, run


@pytest.fixture
def unpacked(sample):
    """The sample and the tree it unpacks to."""
    done = run("unpack", sample.archive, *sample.names_args, "-o", sample.folder / "tree")
    assert done.returncode == 0, done.stderr
    return sample, sample.folder / "tree"


def names_and_sizes(archive, names) -> list[bytes]:
    """A listing without the offsets."""
    index = mvref.NameIndex.from_file_bytes(names.read_bytes())
    return [b"%s\t%d" % (index.lookup(e.name_hash), e.size) for e in mvref.read_archive(archive.read_bytes())]


def test_an_unchanged_tree_gives_the_original_byte_for_byte(unpacked):
    sample, tree = unpacked
    done = run("repack", sample.archive, tree, "-o", sample.folder / "same.dat", *sample.names_args)
    # The sample is laid out in table order, so the same layout comes back.
    size = sample.archive.stat().st_size
    assert done.stderr.decode() == f"321 entries kept, 0 replaced, 0 added, {size} bytes written\n"
    assert (sample.folder / "same.dat").read_bytes() == sample.archive.read_bytes()


def test_changed_files_are_replaced_and_new_ones_need_add_and_a_name(unpacked):
    sample, tree = unpacked
    (tree / "Textures" / "Terrain" / "grass_01.dds").write_bytes(b"changed")
    (tree / "Mods").mkdir()
    (tree / "Mods" / "extra.txt").write_bytes(b"mine")
    new = sample.folder / "new.dat"
    done = run("repack", sample.archive, tree, "-o", new, *sample.names_args)
    assert done.stderr.decode() == (
        'mvdat: warning: "Mods\\extra.txt" is named by no entry; not added (--add adds it)\n'
        f"320 entries kept, 1 replaced, 0 added, {new.stat().st_size} bytes written\n")

    with open(sample.names, "ab") as names:
        names.write(b"Mods\\extra.txt\n")
    assert run("repack", sample.archive, tree, "-o", new, *sample.names_args, "--add").returncode == 0
    # The table stays as it was, the changed entry with its new size; the added file comes last.
    want = [b"Textures\\Terrain\\grass_01.dds\t7" if row.startswith(b"Textures\\Terrain\\grass_01.dds\t") else row
            for row in names_and_sizes(sample.archive, sample.names)] + [b"Mods\\extra.txt\t4"]
    assert names_and_sizes(new, sample.names) == want
    run("unpack", new, *sample.names_args, "-o", sample.folder / "again")
    assert disk_tree(sample.folder / "again") == disk_tree(tree)


def test_names_out_appends_the_names_of_the_files_added(unpacked):
    sample, tree = unpacked
    (tree / "Mods").mkdir()
    (tree / "Mods" / "extra.txt").write_bytes(b"mine")
    (tree / "__Unknown" / "0BADF00D").write_bytes(b"found by its hash")
    before = sample.names.read_bytes()
    new = sample.folder / "new.dat"
    done = run("repack", sample.archive, tree, "-o", new, *sample.names_args, "--add", "--names-out", sample.names)
    assert done.returncode == 0, done.stderr
    assert done.stderr.decode().splitlines()[-2:] == [
        f"321 entries kept, 0 replaced, 2 added, {new.stat().st_size} bytes written",
        f"1 name appended to {sample.names}"]
    # The file added under its hash has no Name to list; the other is listed by it from now on.
    assert sample.names.read_bytes() == before + b"Mods\\extra.txt\r\n"
    listing = run("list", new, *sample.names_args).stdout.splitlines()
    assert [line.split(b"\t")[0] for line in listing[-2:]] == [b"Mods\\extra.txt", b"__Unknown\\0BADF00D"]

    made = new.read_bytes()
    for words in (["--names-out", sample.names], ["--add", "--names-out", new]):
        again = run("repack", new, tree, "-o", sample.folder / "again.dat", *sample.names_args, *words)
        assert again.returncode == 2
        assert again.stderr.decode().splitlines()[0] == {
            "--names-out": "mvdat: option --names-out needs --add: it appends the Names of the files that --add adds",
            "--add": f'mvdat: option --names-out: "{new}" is an archive of the run, not a name list'}[words[0]]
    assert new.read_bytes() == made
    assert not (sample.folder / "again.dat").exists()


def test_in_place_replaces_the_original_once_complete_and_a_failure_leaves_it(unpacked):
    sample, tree = unpacked
    (tree / "Textures" / "Terrain" / "grass_01.dds").write_bytes(b"changed")
    elsewhere = sample.folder / "elsewhere.dat"
    run("repack", sample.archive, tree, "-o", elsewhere, *sample.names_args)
    inplace = sample.folder / "inplace.dat"
    inplace.write_bytes(sample.archive.read_bytes())
    assert run("repack", inplace, tree, "-o", inplace, *sample.names_args).returncode == 0
    assert inplace.read_bytes() == elsewhere.read_bytes()

    with open(tree / "Sounds" / "big.ogg", "wb") as big:
        big.truncate(1 << 32)
    before = inplace.read_bytes()
    done = run("repack", inplace, tree, "-o", inplace, *sample.names_args, "--add")
    assert done.returncode == 1
    assert last_line(done.stderr) == (
        f'mvdat: The file "{tree}/Sounds/big.ogg" is too large for a DAT archive: 4294967296 bytes, at most 4294967295.')
    assert inplace.read_bytes() == before
    assert [p for p in os.listdir(sample.folder) if p.startswith(".mvdat-")] == []


@pytest.fixture
def large(tmp_path):
    """Files that the system copies file to file, between small ones, at sizes around where that
    starts, packed by --add into an archive of their own."""
    (tmp_path / "big" / "Data").mkdir(parents=True)
    for size in (65535, 65536, 65537, 1048579, 7, 300001):
        (tmp_path / "big" / "Data" / f"f{size}.bin").write_bytes(os.urandom(size))
    names = sorted(b"Data\\" + os.fsencode(p) for p in os.listdir(tmp_path / "big" / "Data"))
    (tmp_path / "big.list").write_bytes(b"".join(n + b"\n" for n in names))
    (tmp_path / "none.dat").write_bytes(b"\0\0\0\0")
    listed = ["--names", tmp_path / "big.list"]
    assert run("repack", tmp_path / "none.dat", tmp_path / "big", "-o", tmp_path / "big.dat", *listed,
               "--add").returncode == 0
    return tmp_path, listed


def test_large_entries_unchanged_come_back_byte_for_byte(large):
    work, listed = large
    assert run("repack", work / "big.dat", work / "big", "-o", work / "big-same.dat", *listed).returncode == 0
    assert (work / "big-same.dat").read_bytes() == (work / "big.dat").read_bytes()


def test_large_entries_changed_carry_the_new_bytes(large):
    work, listed = large
    (work / "big" / "Data" / "f65536.bin").write_bytes(os.urandom(200000))
    (work / "big" / "Data" / "f7.bin").write_bytes(os.urandom(65536))
    assert run("repack", work / "big.dat", work / "big", "-o", work / "big-new.dat", *listed).returncode == 0
    run("unpack", work / "big-new.dat", *listed, "-o", work / "big-again")
    assert disk_tree(work / "big-again") == disk_tree(work / "big")
