"""mvdat hash and mvdat lookup, with inputs as users bring them: name lists written on any system,
pipes and endless sources, lists too large for memory, and lists that will likely match little.
"""

from __future__ import annotations

import os
import subprocess
from pathlib import Path

import pytest

import mvref
from cli_harness import run, starts_under_memory_limit

GRASS = b"Textures\\Terrain\\grass_01.dds"


def hash_lines(names: list[bytes], mode: int = 6) -> bytes:
    """What mvdat hash prints for names: the hash, two blanks, the name."""
    return b"".join(b"%s  %s\n" % (mvref.hash_text(mvref.gethash(mode, name)).encode(), name) for name in names)


@pytest.mark.parametrize("args, out", [
    (["abc"], b"DD92DD8E  abc\n"),
    (["-m", "2", "abc"], b"FD7336B4  abc\n"),
    (["-m", "0x2", "abc"], b"FD7336B4  abc\n"),                  # a mode in hexadecimal
    (["-m", "010", "abc"], hash_lines([b"abc"], 10)),             # a leading zero is decimal, not octal
    (["-m", "09", "abc"], hash_lines([b"abc"], 9)),
    (["-m", "4294967295", GRASS], hash_lines([GRASS], 0xFFFFFFFF)),
])
def test_hash_of_names_given(args, out):
    done = run("hash", *args)
    assert (done.returncode, done.stdout, done.stderr) == (0, out, b"")


def test_a_bad_mode_is_named():
    done = run("hash", "-m", "0x2g", "abc")
    assert done.returncode == 2
    assert b'not "0x2g"' in done.stderr


@pytest.mark.parametrize("given, names", [
    (b"abc\r\n\nx", [b"abc", b"", b"x"]),     # CR LF, LF, and a last line with no break
    (b"\x00abc\n", []),                       # the text ends at its first zero byte
])
def test_hash_of_names_on_standard_input_by_the_line_rules(given, names):
    assert mvref.split_lines(given) == names
    done = run("hash", input=given)
    assert (done.returncode, done.stdout) == (0, hash_lines(names))


def test_lookup_of_a_known_and_an_unknown_hash(shared_sample):
    grass = mvref.hash_text(mvref.gethash(6, GRASS))
    done = run("lookup", *shared_sample.names_args, grass, "abcd")
    assert done.stdout == GRASS + b"\n__Unknown\\0000ABCD\n"


# --- lists written on any system ----------------------------------------------------------------

@pytest.fixture(scope="module")
def real_lists(real_list, tmp_path_factory):
    """The real list with LF breaks, and the same lines with CR and with CR LF breaks."""
    work = tmp_path_factory.mktemp("breaks")
    lf = real_list.read_bytes()
    lists = {"lf": lf, "cr": lf.replace(b"\n", b"\r"), "crlf": lf.replace(b"\n", b"\r\n")}
    for kind, data in lists.items():
        (work / f"{kind}.list").write_bytes(data)
    return work, mvref.split_lines(lf)


def test_the_real_list_has_its_lines(real_lists):
    _, lines = real_lists
    assert len(lines) == 3000


@pytest.mark.parametrize("kind", ["lf", "cr", "crlf"])
def test_hash_reads_every_break_as_a_line_of_its_own(real_lists, kind):
    work, lines = real_lists
    with open(work / f"{kind}.list", "rb") as given:
        done = run("hash", stdin=given)
    assert done.stdout == hash_lines(lines)


@pytest.mark.parametrize("kind", ["lf", "cr", "crlf"])
def test_lookup_in_a_list_of_each_break(real_lists, kind):
    work, lines = real_lists
    index = mvref.NameIndex(lines)
    hashes = [mvref.gethash(6, lines[k]) for k in (0, 1499, len(lines) - 1)]
    done = run("lookup", "--names", work / f"{kind}.list", *(mvref.hash_text(h) for h in hashes))
    assert done.stdout == b"".join(index.lookup(h) + b"\n" for h in hashes)
    assert [index.lookup(h) for h in hashes] == [lines[0], lines[1499], lines[-1]]


def test_a_list_may_be_a_pipe_read_to_its_end(real_lists):
    work, lines = real_lists
    read, write = os.pipe()
    feeder = subprocess.Popen(["cat", str(work / "crlf.list")], stdout=write)
    os.close(write)
    try:
        done = run("lookup", "--names", f"/dev/fd/{read}", mvref.hash_text(mvref.gethash(6, lines[1499])),
                   pass_fds=(read,))
    finally:
        os.close(read)
        feeder.wait()
    assert done.stdout == lines[1499] + b"\n"


def test_an_endless_list_of_zero_bytes_is_empty():
    done = run("lookup", "--names", "/dev/zero", "DD92DD8E")
    assert (done.returncode, done.stdout + done.stderr) == (0, b"__Unknown\\DD92DD8E\n")


# --- under a memory limit -----------------------------------------------------------------------

needs_memory_limit = pytest.mark.skipif(not starts_under_memory_limit(),
                                        reason="this mvdat does not start under a memory limit (a sanitizer build)")


@needs_memory_limit
def test_a_sparse_list_is_read_to_its_first_zero_byte(tmp_path):
    # 3 GiB that are zero bytes past the first line: they would not fit.
    with open(tmp_path / "sparse.list", "wb") as sparse:
        sparse.write(b"abc\r\n")
        sparse.truncate(3 << 30)
    done = run("lookup", "--names", tmp_path / "sparse.list", "DD92DD8E", memory_limited=True)
    assert (done.returncode, done.stdout + done.stderr) == (0, b"abc\n")


def endless(line: bytes):
    return subprocess.Popen(["yes", line], stdout=subprocess.PIPE)


@needs_memory_limit
@pytest.mark.parametrize("args, message", [
    (["lookup", "--names", "/dev/stdin", "DD92DD8E"], 'mvdat: Name list "/dev/stdin" does not fit in memory.'),
    (["hash"], "mvdat: Out of memory."),
])
def test_an_endless_source_under_a_memory_limit_is_a_message(args, message):
    source = endless(b"Textures\\Sky\\day.dds")
    try:
        done = run(*args, stdin=source.stdout, memory_limited=True)
    finally:
        source.kill()
        source.wait()
    assert done.returncode == 1
    assert done.stderr.decode().splitlines()[-1] == message


# --- hints on lists that will likely match little -----------------------------------------------

def test_a_list_with_slashes_and_no_backslash_gets_one_hint(tmp_path):
    share = Path("/usr/share")
    catalogues = sorted((share / "locale").rglob("*.mo"))[:20]
    assert catalogues, "no message catalogues in /usr/share/locale"
    (tmp_path / "slash.list").write_bytes(b"".join(os.fsencode(p.relative_to(share)) + b"\n" for p in catalogues))
    done = run("lookup", "--names", tmp_path / "slash.list", "0")
    assert done.stderr.decode() == (
        f'mvdat: hint: {tmp_path}/slash.list: its lines have "/" between folders and none has "\\"; Names have "\\" '
        'between folders, so a line with "/" names no entry\n')


def test_a_list_with_backslashes_gets_no_hint(real_tree):
    assert run("lookup", *real_tree.names_args, "0").stderr == b""


def test_a_byte_order_mark_gets_one_hint_and_stays_part_of_the_first_line(tmp_path):
    first = b"\xEF\xBB\xBFTextures\\a.dds"
    (tmp_path / "bom.list").write_bytes(first + b"\r\nb\\c.dds\r\n")
    done = run("lookup", "--names", tmp_path / "bom.list", mvref.hash_text(mvref.gethash(6, first)))
    assert done.stderr.decode() == (
        f"mvdat: hint: {tmp_path}/bom.list: its first line starts with a UTF-8 byte-order mark, which stays part of "
        "that line's Name\n")
    assert done.stdout == first + b"\n"
