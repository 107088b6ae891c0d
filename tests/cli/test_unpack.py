"""mvdat unpack: the tree and the summary the reference model says, a second run that skips, the
errors that end a run (with what they leave), several archives in one run, and archives that are
no regular file.
"""

from __future__ import annotations

import os
import struct

import pytest

import mvref
from cli_harness import (disk_tree, files_of, first_line, last_line, model_summary, model_unpack, run,
                         shared_name_hint, summary)

def sample_summary(out) -> str:
    return summary(321, 320, 0, 1, 326742, into=out)


def test_unpack_writes_the_tree_the_model_says_and_a_second_run_skips_it(sample):
    model = model_unpack(sample.archive, sample.index())
    out = sample.folder / "sample"
    done = run("unpack", sample.archive, *sample.names_args)
    # A repeated Name is not written, and not skipped either: a hint says where its data is, and
    # the summary names the folder.
    hint = shared_name_hint(1, sample.archive)
    assert (done.returncode, done.stderr.decode().splitlines()) == (0, [hint, sample_summary(out)])
    assert model_summary(model, into=out) == sample_summary(out)
    assert disk_tree(sample.folder / "sample") == model.tree
    assert len(files_of(model.tree)) == 320
    grass = (sample.folder / "sample" / "Textures" / "Terrain" / "grass_01.dds").read_bytes()
    assert grass.startswith(b"DDS |Textures\\Terrain\\grass_01.dds")

    again = run("unpack", sample.archive, *sample.names_args)
    assert again.stderr.decode().splitlines() == [hint, summary(321, 0, 320, 1, 0, into=out)]
    assert disk_tree(sample.folder / "sample") == model.tree


EMPTY = summary(0, 0, 0, 0, 0)


@pytest.mark.parametrize("archive, first, last", [
    # A count of entries past the limit: no folder is named.
    (b"\x00\x00\x10\x00", "mvdat: {path}: Invalid DAT archive!", EMPTY),
    # One entry whose data lies past the end of the file.
    (mvref.build_archive([(0, 0, 0x10000)]), "mvdat: {path}: Stream read error.", summary(1, 0, 0, 0, 0, into="{out}")),
    (None, 'mvdat: {path}: Cannot open file "{path}". No such file or directory.', EMPTY),
], ids=["invalid", "read error", "missing"])
def test_an_archive_that_fails_is_named_in_the_error_box_words_and_leaves_no_file(tmp_path, archive, first, last):
    path = tmp_path / "in.dat"
    out = tmp_path / "in"
    if archive is not None:
        path.write_bytes(archive)
        model = mvref.unpack(archive, mvref.NameIndex([]), (), {}, b"")
        assert first == "mvdat: {path}: " + mvref.shown_text(model.error)
        assert last.format(out=out) == model_summary(model, into=out)
    done = run("unpack", path, "--names", "/dev/null")
    assert done.returncode == 1
    assert first_line(done.stderr) == first.format(path=path)
    assert last_line(done.stderr) == last.format(out=out)
    assert not (tmp_path / "in").exists() or files_of(disk_tree(tmp_path / "in")) == {}


def test_messages_name_files_in_full(tmp_path):
    done = run("list", "nothere.dat", "--names", "/dev/null", cwd=tmp_path)
    assert done.stderr.decode() == (
        f'mvdat: nothere.dat: Cannot open file "{tmp_path}/nothere.dat". No such file or directory.\n')


def test_several_archives_each_unpacked_and_summed_up_whatever_became_of_the_one_before(sample):
    folder = sample.folder
    (folder / "junk.dat").write_bytes(b"\x00\x00\x10\x00")
    (folder / "second.dat").write_bytes(sample.archive.read_bytes())
    done = run("unpack", sample.archive, folder / "junk.dat", folder / "missing.dat", folder / "second.dat",
               *sample.names_args)
    assert done.returncode == 1
    assert done.stderr.decode().splitlines() == [
        f"mvdat: {folder}/sample.dat: " + shared_name_hint(1, folder / "sample.dat")[len("mvdat: "):],
        f"{folder}/sample.dat: {sample_summary(folder / 'sample')}",
        f"mvdat: {folder}/junk.dat: Invalid DAT archive!",
        f"{folder}/junk.dat: {EMPTY}",
        f'mvdat: {folder}/missing.dat: Cannot open file "{folder}/missing.dat". No such file or directory.',
        f"{folder}/missing.dat: {EMPTY}",
        f"mvdat: {folder}/second.dat: " + shared_name_hint(1, folder / "second.dat")[len("mvdat: "):],
        f"{folder}/second.dat: {sample_summary(folder / 'second')}",
    ]
    model = model_unpack(sample.archive, sample.index()).tree
    assert disk_tree(folder / "sample") == model
    assert disk_tree(folder / "second") == model


@pytest.mark.parametrize("command", [["list"], ["unpack", "-o", "{work}/from-pipe"]], ids=["list", "unpack"])
def test_an_archive_that_is_a_fifo_is_refused_without_waiting_for_a_writer(tmp_path, command):
    fifo = tmp_path / "pipe.dat"
    os.mkfifo(fifo)
    done = run(*(w.format(work=tmp_path) for w in command), fifo, "--names", "/dev/null")
    assert done.returncode == 1
    assert first_line(done.stderr) == f'mvdat: {fifo}: Cannot open file "{fifo}". Not a regular file.'
    assert not (tmp_path / "from-pipe").exists() or disk_tree(tmp_path / "from-pipe") == {}


def test_repeated_names_are_told_from_files_that_stood_before_the_run(tmp_path):
    # 20,000 Names twice over: the second run finds every file of its folder standing.
    n = 40000
    archive = struct.pack("<I", n) + b"".join(struct.pack("<III", i % 20000, 4 + 12 * n, 0) for i in range(n))
    (tmp_path / "twice.dat").write_bytes(archive)
    first = run("unpack", tmp_path / "twice.dat", "--names", "/dev/null", "-o", tmp_path / "twice")
    second = run("unpack", tmp_path / "twice.dat", "--names", "/dev/null", "-o", tmp_path / "twice")
    out = tmp_path / "twice"
    assert last_line(first.stderr) == summary(40000, 20000, 0, 20000, 0, into=out)
    assert last_line(second.stderr) == summary(40000, 0, 20000, 20000, 0, into=out)
    model = mvref.unpack(archive, mvref.NameIndex([]), (), {}, b"")
    assert model_summary(model, into=out) == last_line(first.stderr)
    assert disk_tree(tmp_path / "twice") == model.tree
