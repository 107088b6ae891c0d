"""mvdat names add, and every run that appends to one name list: they take turns on the lock of
the list's folder and lose no name, whatever runs beside them.
"""

from __future__ import annotations

import fcntl
import os
import re
import signal
import subprocess
from contextlib import contextmanager

import pytest

import mvref
from cli_harness import RUN_TIMEOUT_S, command, environment, run

WAITING = b"mvdat: Waiting for another run that appends to "


def names_add(*args, **kw):
    return run("names", "add", *args, **kw)


# The list before, the names added (a FILE each), what the list holds after, what stderr says.
ADDED = [
    (b"a.txt\r\n", [b"b.txt\nc.txt\n"], b"a.txt\r\nb.txt\r\nc.txt\r\n", ["2 names appended"]),
    (b"a.txt", [b"b.txt\r\n"], b"a.txt\r\nb.txt\r\n", ["1 name appended"]),
    (b"a.txt\n", [b"b.txt\r", b"d.txt\n"], b"a.txt\nb.txt\r\nd.txt\r\n", ["2 names appended"]),
    # Letter case and "." aside the hash is one, so is the name; one given twice goes once.
    (b"a.txt\r\n", [b"A.TXT\nb.txt\nb.txt\na.t.xt\n"], b"a.txt\r\nb.txt\r\n",
     ['mvdat: "A.TXT" not appended: "a.txt" has its hash', 'mvdat: "b.txt" not appended: listed already',
      'mvdat: "a.t.xt" not appended: "a.txt" has its hash', "1 name appended"]),
    (None, [b"new.dds\n"], b"new.dds\r\n", ["1 name appended"]),
]


@pytest.mark.parametrize("before, files, after, said", ADDED, ids=range(len(ADDED)))
def test_names_add_appends_what_the_list_lacks(tmp_path, before, files, after, said):
    listed = tmp_path / "names.list"
    if before is not None:
        listed.write_bytes(before)
    paths = []
    for k, text in enumerate(files):
        (tmp_path / f"new-{k}.txt").write_bytes(text)
        paths.append(tmp_path / f"new-{k}.txt")
    done = names_add(listed, *paths)
    assert done.returncode == 0, done.stderr
    assert listed.read_bytes() == after
    err = done.stderr.decode()
    for words in said:
        assert words in err, err


REFUSED = [
    ([], 2, "names takes add LIST FILE..."),
    (["remove", "{work}/names.list", "{work}/new.txt"], 2, "the only action is add"),
    (["add", "{work}/names.list"], 2, "names add takes a LIST and at least one FILE"),
    (["add", "{work}/held.list", "{work}/new.txt"], 1, "holds a zero byte (at byte 7)"),
    (["add", "{work}/names.list", "{work}/missing.txt"], 1, "Cannot open file"),
]


@pytest.mark.parametrize("args, status, message", REFUSED, ids=[" ".join(a) or "(no words)" for a, _, _ in REFUSED])
def test_names_add_refuses_what_it_cannot_do_and_changes_nothing(tmp_path, args, status, message):
    (tmp_path / "names.list").write_bytes(b"a.txt\r\n")
    (tmp_path / "held.list").write_bytes(b"a.txt\r\n\0b.txt\r\n")
    (tmp_path / "new.txt").write_bytes(b"c.txt\n")
    done = run("names", *(a.format(work=tmp_path) for a in args))
    assert done.returncode == status, done.stderr
    assert message in done.stderr.decode()
    assert (tmp_path / "names.list").read_bytes() == b"a.txt\r\n"
    assert (tmp_path / "held.list").read_bytes() == b"a.txt\r\n\0b.txt\r\n"


@contextmanager
def folder_locked(folder):
    """The lock that runs appending to a list in folder take turns on, held as one of them would."""
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX)
        yield
    finally:
        os.close(fd)


def start(*args):
    return subprocess.Popen(command(*args), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, env=environment())


def read_until(process, words: bytes) -> bytes:
    """The process's stderr up to and with the line that holds words: the event waited for."""
    seen = b""
    for line in process.stderr:
        seen += line
        if words in line:
            return seen
    raise AssertionError(f"the run ended without saying {words!r}: {seen!r}")


def finish(process) -> tuple[int, str]:
    rest = process.stderr.read()
    return process.wait(timeout=RUN_TIMEOUT_S), rest.decode()


def test_runs_at_once_take_turns_and_lose_no_name(tmp_path, shared_sample):
    listed = tmp_path / "names.list"
    listed.write_bytes(b"first.txt\r\n")
    (tmp_path / "one.txt").write_bytes(b"one\\a.bin\none\\b.bin\n")
    (tmp_path / "two.txt").write_bytes(b"two\\a.bin\n")
    tree = tmp_path / "tree"
    (tree / "made").mkdir(parents=True)
    (tree / "made" / "c.bin").write_bytes(b"c")
    (tmp_path / "out").mkdir()  # the archives go to a folder of their own, not the list's
    (tmp_path / "out" / "none.dat").write_bytes(b"\0\0\0\0")
    with folder_locked(tmp_path):
        runs = [start("names", "add", listed, tmp_path / "one.txt"), start("names", "add", listed, tmp_path / "two.txt"),
                start("guess", shared_sample.archive, *shared_sample.names_args, "--accept", listed),
                start("create", tree, "-o", tmp_path / "out" / "made.dat", "--names-out", listed),
                start("repack", tmp_path / "out" / "none.dat", tmp_path / "tree", "-o", tmp_path / "out" / "added.dat",
                      "--names", listed, "--add", "--names-out", listed)]
        for process in runs:
            read_until(process, WAITING)
        # The run that holds the lock appends a line of its own before it lets go.
        listed.write_bytes(listed.read_bytes() + b"held.txt\r\n")
    ended = [finish(process) for process in runs]
    assert [status for status, _ in ended] == [0, 0, 0, 0, 0], ended
    lines = mvref.split_lines(listed.read_bytes())
    assert lines[:2] == [b"first.txt", b"held.txt"]
    appended = lines[2:]
    assert len(appended) == len(set(appended))
    assert {b"one\\a.bin", b"one\\b.bin", b"two\\a.bin", b"made\\c.bin"} <= set(appended)
    # Each run says what it wrote: of create and repack --add, the one that came second found
    # the Name listed.
    counts = [int(re.search(r"(\d+) names? appended", text).group(1)) for _, text in ended]
    assert counts[:2] == [2, 1]
    assert counts[2] > 0
    assert sorted(counts[3:]) == [0, 1]
    assert len(appended) == sum(counts)


@pytest.mark.parametrize("words", [["names", "add", "{list}", "{work}/new.txt"],
                                   ["create", "{work}/tree", "-o", "{work}/out/new.dat", "--names-out", "{list}"]],
                         ids=["names add", "create"])
def test_ctrl_c_while_waiting_for_the_list_appends_nothing(tmp_path, words):
    listed = tmp_path / "names.list"
    listed.write_bytes(b"first.txt\r\n")
    (tmp_path / "new.txt").write_bytes(b"new.bin\n")
    (tmp_path / "tree").mkdir()
    (tmp_path / "tree" / "new.bin").write_bytes(b"new")
    (tmp_path / "out").mkdir()
    with folder_locked(tmp_path):
        process = start(*(w.format(list=listed, work=tmp_path) for w in words))
        read_until(process, WAITING)
        process.send_signal(signal.SIGINT)
        status, _ = finish(process)
    assert status == 130
    assert listed.read_bytes() == b"first.txt\r\n"
    # An archive is complete before its Names are appended, and stays.
    if words[0] == "create":
        assert [e.size for e in mvref.read_archive((tmp_path / "out" / "new.dat").read_bytes())] == [3]
