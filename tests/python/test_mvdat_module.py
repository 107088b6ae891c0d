"""The Python module mvdat against the reference model and against the mvdat program: hashes,
name lists, archives read entry by entry, and unpacks that must leave what `mvdat unpack` leaves.

Run by ctest with PYTHONPATH naming the built module, and MVDAT and MAKE_SAMPLE the programs.
"""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

import pytest

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "reference"))
import mvref  # noqa: E402

import mvdat  # noqa: E402

MVDAT = os.environ["MVDAT"]


def write_archive(path: Path, files: list[tuple[bytes, bytes]]) -> list[tuple[int, int, int]]:
    """An archive of (name, data) in table order, data after the table; returns its records."""
    offset = 4 + 12 * len(files)
    records = []
    for name, data in files:
        records.append((mvref.gethash(6, name), offset, len(data)))
        offset += len(data)
    path.write_bytes(mvref.build_archive(records, b"".join(data for _, data in files)))
    return records


def tree(root: Path) -> dict[str, bytes]:
    return {str(p.relative_to(root)): p.read_bytes() for p in sorted(root.rglob("*")) if p.is_file()}


@pytest.fixture(scope="module")
def sample(tmp_path_factory):
    folder = tmp_path_factory.mktemp("sample")
    subprocess.run([os.environ["MAKE_SAMPLE"], str(folder)], check=True, stdout=subprocess.DEVNULL)
    return folder / "sample.dat", folder / "FileNames.list"


@pytest.mark.parametrize("name, mode", [
    (b"abc", 6), (b"", 6), (b"ABC", 6), (b"Textures\\a(ps2)", 6), (b"abc", 0), (b"abc", 2),
    (b"abc", 0xFFFFFFFF), (b"caf\xe9\\\xff.dds", 6), (b"caf\xe9\\\xff.dds", 7),
])
def test_gethash_is_the_library_hash(name, mode):
    assert mvdat.gethash(name, mode) == mvref.gethash(mode, name)


def test_gethash_takes_mode_6_by_default():
    assert mvdat.gethash(b"abc") == 0xDD92DD8E


def test_a_str_is_latin1_and_agrees_with_mvdat_hash():
    name = "Caf\u00e9\\\u00ff.dds"
    shown = subprocess.run([MVDAT, "hash", name.encode("latin-1")], check=True, capture_output=True).stdout
    assert shown.split()[0].decode() == "%08X" % mvdat.gethash(name)
    assert mvdat.gethash(name) == mvdat.gethash(name.encode("latin-1"))


@pytest.mark.parametrize("name, error", [
    ("\u20ac.dds", UnicodeEncodeError),  # beyond U+00FF: no one byte for it
    (b"a\0b", ValueError),  # the hash would end at the zero byte
    (42, TypeError),
])
def test_gethash_refuses_what_is_no_name(name, error):
    with pytest.raises(error):
        mvdat.gethash(name)


@pytest.mark.parametrize("mode", [-1, 1 << 32])
def test_gethash_refuses_a_mode_beyond_32_bits(mode):
    with pytest.raises(TypeError):
        mvdat.gethash(b"abc", mode)


@pytest.mark.parametrize("text", [b"a\\x.dds\nb.dds\nc.dds", b"a\\x.dds\rb.dds\rc.dds\r", b"a\\x.dds\r\nb.dds\r\nc.dds\r\n"])
def test_name_list_from_bytes_cuts_every_break(text):
    names = mvdat.NameList(text)
    assert len(names) == 3
    for name in (b"a\\x.dds", b"b.dds", b"c.dds"):
        assert names.lookup(mvref.gethash(6, name)) == name
        assert mvref.gethash(6, name) in names


def test_name_list_earlier_line_wins_and_unknown_form():
    names = mvdat.NameList(b"Data\\ABC\ndata\\abc\n")  # one hash: letters hash as capitals
    assert names.lookup(mvref.gethash(6, b"data\\abc")) == b"Data\\ABC"
    assert names.lookup(0xABCD) == b"__Unknown\\0000ABCD"
    assert 0xABCD not in names


def test_name_list_from_a_file_and_its_open_error(tmp_path):
    (tmp_path / "l.list").write_bytes(b"x.dds\r\ny.dds")
    assert mvdat.NameList(tmp_path / "l.list").lookup(mvref.gethash(6, b"y.dds")) == b"y.dds"
    with pytest.raises(mvdat.Error, match=r'^Cannot open file ".*missing\.list"\. No such file or directory'):
        mvdat.NameList(str(tmp_path / "missing.list"))


def test_archive_entries_and_bytes(tmp_path):
    files = [(b"a\\one.txt", b"first"), (b"two.bin", b"\x00\x01\x02"), (b"nameless", b"")]
    records = write_archive(tmp_path / "d.dat", files)
    with mvdat.Archive(tmp_path / "d.dat", mvdat.NameList(b"a\\one.txt\ntwo.bin")) as archive:
        assert len(archive) == 3
        got = [(e.index, e.hash, e.offset, e.size, e.name, e.known) for e in archive]
        assert got == [
            (0, *records[0], b"a\\one.txt", True),
            (1, *records[1], b"two.bin", True),
            (2, *records[2], b"__Unknown\\%08X" % records[2][0], False),
        ]
        assert [archive.read(e) for e in archive] == [data for _, data in files]
        assert archive.read(-3) == b"first"
        with pytest.raises(IndexError):
            archive[3]


def test_archive_without_names_gives_the_unknown_form(tmp_path):
    write_archive(tmp_path / "d.dat", [(b"x.dds", b"x")])
    assert [e.name for e in mvdat.Archive(tmp_path / "d.dat")] == [b"__Unknown\\%08X" % mvref.gethash(6, b"x.dds")]


def test_archive_errors(tmp_path):
    (tmp_path / "bad.dat").write_bytes(b"\x05\x00\x00\x00")  # five records announced, none there
    with pytest.raises(mvdat.Error, match="^Invalid DAT archive!$"):
        mvdat.Archive(tmp_path / "bad.dat")
    (tmp_path / "short.dat").write_bytes(mvref.build_archive([(1, 16, 100)]))  # range past the end
    archive = mvdat.Archive(tmp_path / "short.dat")
    with pytest.raises(mvdat.Error, match="^Stream read error$"):
        archive.read(0)
    archive.close()
    with pytest.raises(ValueError):
        archive.read(0)


def test_an_entry_of_another_archive_is_refused(tmp_path):
    # Same table layout, other bytes: read through the other archive, entry 0 would give "bbbb".
    write_archive(tmp_path / "a.dat", [(b"x.txt", b"aaaa")])
    write_archive(tmp_path / "b.dat", [(b"x.txt", b"bbbb")])
    a, b = mvdat.Archive(tmp_path / "a.dat"), mvdat.Archive(tmp_path / "b.dat")
    message = r'^entry 0 is of the archive ".*/a\.dat", not of ".*/b\.dat"$'
    with pytest.raises(ValueError, match=message):
        b.read(a[0])
    with pytest.raises(ValueError, match=message):
        b.read(next(iter(a)))
    assert (a.read(a[0]), b.read(b[0])) == (b"aaaa", b"bbbb")


@pytest.mark.parametrize("call", [
    lambda p: mvdat.unpack(p / "s.dat", str(p / "out") + "\0/../elsewhere"),
    lambda p: mvdat.unpack(str(p / "s.dat") + "\0x", p / "out"),
    lambda p: mvdat.Archive(str(p / "s.dat") + "\0x"),
    lambda p: mvdat.Archive(p / "s.dat", str(p / "l") + "\0x"),
    lambda p: mvdat.NameList(str(p / "l") + "\0x"),
    lambda p: mvdat.NameList(p / "l\0x"),
], ids=["unpack dest", "unpack archive", "Archive path", "Archive names", "NameList str", "NameList Path"])
def test_a_path_with_a_zero_byte_is_refused_as_open_refuses_it(tmp_path, call):
    # Cut at the zero byte, each path would name a file that exists: s.dat, l, out.
    write_archive(tmp_path / "s.dat", [(b"x.txt", b"x")])
    (tmp_path / "l").write_bytes(b"x.txt\n")
    (tmp_path / "out").mkdir()
    with pytest.raises(ValueError, match="^embedded null byte$"):
        call(tmp_path)
    assert list((tmp_path / "out").iterdir()) == []
    assert sorted(p.name for p in tmp_path.iterdir()) == ["l", "out", "s.dat"]


def test_archive_lists_what_mvdat_list_lists(sample):
    archive_path, list_path = sample
    shown = subprocess.run([MVDAT, "list", archive_path, "--names", list_path], check=True, capture_output=True).stdout
    rows = [b"%s\t%08X\t%d" % (e.name, e.offset, e.size) for e in mvdat.Archive(archive_path, mvdat.NameList(list_path))]
    assert rows == shown.splitlines()


def run_mvdat_unpack(archive, out, names, *only):
    args = [MVDAT, "unpack", archive, "-o", out, "--names", names]
    for glob in only:
        args += ["--only", glob]
    err = subprocess.run(args, check=True, capture_output=True).stderr
    return err.decode().splitlines()[-1]


@pytest.mark.parametrize("only", [None, ["sounds/**.OGG", "*.DDS"]])
def test_unpack_leaves_what_mvdat_unpack_leaves(sample, tmp_path, only):
    archive_path, list_path = sample
    summary = mvdat.unpack(archive_path, tmp_path / "module", mvdat.NameList(list_path), only)
    shown = run_mvdat_unpack(archive_path, tmp_path / "program", list_path, *(only or []))
    assert tree(tmp_path / "module") == tree(tmp_path / "program")
    assert tree(tmp_path / "module")
    assert shown == ("%d entries listed, %d written, %d skipped as existing, "
                     "%d not written (Name of an earlier entry), %d bytes written into %s/") % (
        summary.listed, summary.written, summary.skipped, summary.shared_name, summary.bytes_written,
        tmp_path / "program")


def test_unpack_with_a_pattern_that_matches_nothing_writes_the_rest_then_raises(sample, tmp_path):
    archive_path, list_path = sample
    with pytest.raises(mvdat.Error, match=r'^--only "\*\.none" matched no entry; --only "\*\.nil" matched no entry$'):
        mvdat.unpack(archive_path, tmp_path / "module", mvdat.NameList(list_path),
                     ["sounds/**.OGG", "*.none", "*.nil"])
    done = subprocess.run([MVDAT, "unpack", archive_path, "-o", tmp_path / "program", "--names", list_path,
                           "--only", "sounds/**.OGG", "--only", "*.none", "--only", "*.nil"], capture_output=True)
    assert done.returncode == 1
    assert done.stderr.decode().splitlines()[-2:] == ['mvdat: --only "*.none" matched no entry.',
                                                      'mvdat: --only "*.nil" matched no entry.']
    assert tree(tmp_path / "module") == tree(tmp_path / "program")
    assert tree(tmp_path / "module")


def test_unpack_beside_the_archive_keeps_existing_files(tmp_path):
    write_archive(tmp_path / "data.dat", [(b"a\\b.txt", b"new"), (b"c.txt", b"new")])
    (tmp_path / "data" / "a").mkdir(parents=True)
    (tmp_path / "data" / "a" / "b.txt").write_bytes(b"old")
    summary = mvdat.unpack(str(tmp_path / "data.dat"), names="a\\b.txt\nc.txt".encode())
    assert (summary.listed, summary.written, summary.skipped) == (2, 1, 1)
    assert tree(tmp_path / "data") == {"a/b.txt": b"old", "c.txt": b"new"}


def test_unpack_of_an_invalid_archive_raises_and_makes_nothing(tmp_path):
    (tmp_path / "bad.dat").write_bytes(b"\xff\xff\xff\xff")
    with pytest.raises(mvdat.Error, match="^Invalid DAT archive!$"):
        mvdat.unpack(tmp_path / "bad.dat", tmp_path / "out")
    assert not (tmp_path / "out").exists()
