"""mvdat cat: entries' bytes on standard output, named as a user names them (the Name with "\\" or
"/", any letter case, the unknown-name form, the hash); a name that is no entry's, archives that
fail, a standard output that fails or goes away; and unpack's -o - as the error that points here.
"""

from __future__ import annotations

import os
import signal
import subprocess

import pytest

import mvref
from cli_harness import RUN_TIMEOUT_S, command, environment, run

BIG = os.urandom(3 << 20)  # past the block that is read at a time


@pytest.fixture(scope="module")
def archive(tmp_path_factory):
    """Entries under Names, one unknown, two with one hash, an empty one and one larger than a
    block; its path."""
    work = tmp_path_factory.mktemp("cat")
    named = [(b"Textures\\Terrain\\grass.dds", b"DDS grass"), (b"readme.txt", b"read me\r\n"),
             (b"Sounds\\big.bin", BIG), (b"empty.txt", b"")]
    records, data, at = [], b"", 4 + 12 * (len(named) + 3)
    for name, content in named:
        records.append((mvref.gethash(6, name), at, len(content)))
        data, at = data + content, at + len(content)
    # An entry of a hash that no Name here has, and two entries of the hash of readme.txt.
    records += [(0x784C2DC8, at, 7), (mvref.gethash(6, b"README.TXT"), at + 7, 6)]
    data += b"unknownsecond"
    records.append((0xABCD, 0, 0))
    (work / "a.dat").write_bytes(mvref.build_archive(records, data))
    (work / "short.dat").write_bytes(mvref.build_archive([(mvref.gethash(6, b"x"), 4 + 12, 100)], b"only this"))
    (work / "invalid.dat").write_bytes(b"\x00\x00\x10\x00")
    return work


@pytest.mark.parametrize("names, out", [
    (["Textures\\Terrain\\grass.dds"], b"DDS grass"),
    (["Textures/Terrain/grass.dds"], b"DDS grass"),        # "/" between folders, as users type it
    (["textures/terrain/GRASS.DDS"], b"DDS grass"),        # the hash folds letter case
    (["__Unknown\\784C2DC8"], b"unknown"),                 # the unknown-name form that list shows
    (["784C2DC8"], b"unknown"),                            # the hash itself
    (["0x784c2dc8"], b"unknown"),
    (["readme.txt"], b"read me\r\n"),                      # of two entries of one hash, the first
    (["empty.txt"], b""),
    (["0000ABCD", "readme.txt", "Textures/Terrain/grass.dds"], b"read me\r\nDDS grass"),  # in the order named
    (["Sounds\\big.bin"], BIG),
], ids=["backslashes", "slashes", "letter case", "unknown-name form", "hash", "0x hash", "first of one hash",
        "empty", "several", "larger than a block"])
def test_cat_writes_the_entries_named(archive, names, out):
    done = run("cat", archive / "a.dat", *names)
    assert (done.returncode, done.stderr) == (0, b"")
    assert done.stdout == out


def test_a_name_of_no_entry_is_named_and_the_others_are_written(archive):
    done = run("cat", archive / "a.dat", "missing.txt", "readme.txt", "Textures\\nope")
    assert done.returncode == 1
    assert done.stdout == b"read me\r\n"
    assert done.stderr.decode().splitlines() == [
        f'mvdat: {archive}/a.dat: no entry is named "missing.txt"',
        f'mvdat: {archive}/a.dat: no entry is named "Textures\\nope"']


@pytest.mark.parametrize("which, error, out", [
    ("invalid.dat", "Invalid DAT archive!", b""),
    ("missing.dat", 'Cannot open file "{archive}/missing.dat". No such file or directory.', b""),
    ("short.dat", "Stream read error.", b"only this"),   # what the archive holds of the range comes first
])
def test_an_archive_that_fails_is_named(archive, which, error, out):
    done = run("cat", archive / which, "x")
    assert (done.returncode, done.stdout) == (1, out)
    assert done.stderr.decode() == f"mvdat: {archive}/{which}: {error.format(archive=archive)}\n"


def test_every_file_of_a_real_tree_comes_back_byte_for_byte(real_tree):
    names = real_tree.names_in_list()
    done = run("cat", real_tree.archive, *names)
    assert done.returncode == 0, done.stderr
    tree = real_tree.folder / "tree"
    assert done.stdout == b"".join((tree / os.fsdecode(n.replace(b"\\", b"/"))).read_bytes() for n in names)


def test_a_standard_output_that_fails_is_a_message_and_status_1(archive):
    with open("/dev/full", "wb") as full:
        done = run("cat", archive / "a.dat", "Sounds/big.bin", stdout=full)
    assert (done.returncode, done.stderr) == (1, b"mvdat: Cannot write to standard output. No space left on device.\n")


def test_a_reader_that_goes_away_ends_the_run_quietly(archive):
    with subprocess.Popen(command("cat", archive / "a.dat", *["Sounds/big.bin"] * 20), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=environment()) as process:
        process.stdout.read(10)
        process.stdout.close()
        err = process.stderr.read()
        status = process.wait(timeout=RUN_TIMEOUT_S)
    assert (status, err) in ((141, b""), (-signal.SIGPIPE, b""))


@pytest.mark.parametrize("args", [["cat"], ["cat", "a.dat"], ["cat", "--bogus", "a.dat", "x"]])
def test_cat_usage_errors(args):
    done = run(*args)
    assert done.returncode == 2
    assert done.stderr.decode().splitlines()[-1] == "Try 'mvdat cat --help'."


@pytest.mark.parametrize("spelling", [["-o", "-"], ["-o-"], ["--output=-"], ["--output", "-"]])
def test_unpack_into_dash_is_an_error_that_points_to_cat(shared_sample, tmp_path, spelling):
    done = run("unpack", shared_sample.archive, *shared_sample.names_args, *spelling, cwd=tmp_path)
    assert done.returncode == 2
    assert done.stderr.decode().splitlines() == [
        "mvdat: unpack writes files into a folder, and -o - names none; mvdat cat ARCHIVE NAME writes an entry to "
        "standard output", "Try 'mvdat unpack --help'."]
    assert os.listdir(tmp_path) == []
