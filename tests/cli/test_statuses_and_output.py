"""mvdat's exit statuses (0 done, 1 failed, 2 a usage error), a standard output that fails, and a
reader of it that goes away.
"""

from __future__ import annotations

import signal
import struct
import subprocess

import pytest

from cli_harness import command, environment, run, RUN_TIMEOUT_S

# Arguments, with {work} the folder of the sample and {names} its name list.
STATUSES = [
    (0, ["--version"]),
    (0, ["--help"]),
    (0, ["unpack", "--help"]),
    (2, []),
    (2, ["frobnicate"]),
    (2, ["list"]),
    (2, ["list", "-l", "--json", "a.dat"]),
    (2, ["unpack", "--bogus", "x.dat"]),
    (2, ["hash", "-m"]),
    (2, ["hash", "-m", "-1", "abc"]),
    (2, ["hash", "-m", "4294967296", "abc"]),
    (2, ["hash", "-m", "0x2g", "abc"]),
    (2, ["hash", "-m", "+1", "abc"]),
    (2, ["lookup"]),
    (2, ["lookup", "xyz"]),
    (1, ["list", "{work}/missing.dat"]),
    (1, ["list", "{work}/sample.dat", "--names", "{work}/missing.list"]),
    (0, ["list", "{work}/sample.dat", "--names", "{names}"]),
    (0, ["hash", "abc"]),
    (0, ["lookup", "0xDD92DD8E", "--names", "{names}"]),
    (0, ["repack", "--help"]),
    (2, ["repack", "{work}/sample.dat", "{work}/tree"]),
    (2, ["repack", "{work}/sample.dat", "-o", "{work}/x.dat"]),
    (2, ["repack", "{work}/sample.dat", "{work}/tree", "-o", "{work}/x.dat", "--add=yes"]),
    (1, ["repack", "{work}/missing.dat", "{work}/tree", "-o", "{work}/x.dat", "--names", "{names}"]),
    (1, ["repack", "{work}/sample.dat", "{work}/no-tree", "-o", "{work}/x.dat", "--names", "{names}"]),
]


@pytest.fixture(scope="module")
def unpacked_sample(shared_sample):
    run("unpack", shared_sample.archive, *shared_sample.names_args, "-o", shared_sample.folder / "tree")
    return shared_sample


@pytest.mark.parametrize("status, args", STATUSES, ids=[" ".join(a) or "(no words)" for _, a in STATUSES])
def test_exit_status(unpacked_sample, status, args):
    words = [a.format(work=unpacked_sample.folder, names=unpacked_sample.names) for a in args]
    assert run(*words).returncode == status


# Arguments, with {dat} and {list} the archive of a real tree and its name list, {sample} the
# sample's folder and {out} a folder of the test's.
TO_FULL = [
    ["list", "{dat}", "--names", "{list}"],
    ["list", "--json", "{dat}", "{dat}", "--names", "{list}"],
    ["list", "-l", "{dat}", "--names", "{list}"],
    ["unpack", "-v", "{dat}", "--names", "{list}", "-o", "{out}/full-verbose"],
    ["help", "unpack"],
    ["version"],
    ["guess", "{sample}/sample.dat", "--names", "{sample}/FileNames.list", "-j", "2"],
    ["hash", "abc"],
    ["lookup", "--names", "{list}", "0"],
    ["--version"],
    ["list", "--help"],
]


@pytest.mark.parametrize("args", TO_FULL, ids=[" ".join(a) for a in TO_FULL])
def test_a_failed_write_to_standard_output_is_a_message_and_status_1(real_tree, shared_sample, tmp_path, args):
    words = [a.format(dat=real_tree.archive, list=real_tree.names, sample=shared_sample.folder, out=tmp_path)
             for a in args]
    with open("/dev/full", "wb") as full:
        done = run(*words, stdout=full)
    assert done.returncode == 1
    assert done.stderr.decode().splitlines()[-1] == "mvdat: Cannot write to standard output. No space left on device."


def closed_after_one_line(args, stdin=subprocess.DEVNULL):
    """mvdat's status and stderr when its reader takes one line of its output and goes away."""
    with subprocess.Popen(command(*args), stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=environment()) as process:
        process.stdout.readline()
        process.stdout.close()
        err = process.stderr.read()
        status = process.wait(timeout=RUN_TIMEOUT_S)
    return status, err


def test_a_reader_that_goes_away_ends_the_run_quietly(tmp_path, real_list):
    # 20,000 empty entries: a listing larger than a pipe holds.
    n = 20000
    (tmp_path / "many.dat").write_bytes(
        struct.pack("<I", n) + b"".join(struct.pack("<III", i, 4 + 12 * n, 0) for i in range(n)))
    status, err = closed_after_one_line(["list", tmp_path / "many.dat", "--names", real_list])
    assert status in (141, -signal.SIGPIPE)  # 141 as a shell shows SIGPIPE
    assert err == b""


def test_a_reader_that_goes_away_while_hashing_standard_input(real_list):
    with open(real_list, "rb") as names:
        status, err = closed_after_one_line(["hash"], stdin=names)
    assert status in (141, -signal.SIGPIPE)  # 141 as a shell shows SIGPIPE
    assert err == b""
