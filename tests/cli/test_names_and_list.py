"""mvdat's name lists (several --names, $MVDAT_NAMES, the search for the default list and its
warning) and the forms of `mvdat list` (one line per entry, several archives, --unknown, --long,
--json).
"""

from __future__ import annotations

import json
import shutil
from pathlib import Path

import pytest

import mvref
from cli_harness import MVDAT, run

GRASS = b"Textures\\Terrain\\grass_01.dds"
GRASS_HASH = mvref.hash_text(mvref.gethash(6, GRASS))


def lookup(*args, **kw):
    done = run("lookup", *args, **kw)
    return done.returncode, done.stdout, done.stderr


def write_archive(path: Path, records: list[tuple[int, int, int]], tail: bytes = b"") -> None:
    path.write_bytes(mvref.build_archive(records, tail))


# --- several lists ------------------------------------------------------------------------------

def test_several_lists_earlier_wins(tmp_path):
    (tmp_path / "a.list").write_bytes(GRASS)
    (tmp_path / "b.list").write_bytes(GRASS.upper() + b"\r\n")
    a, b = str(tmp_path / "a.list"), str(tmp_path / "b.list")
    assert lookup("--names", a, "--names", b, GRASS_HASH)[1] == GRASS + b"\n"
    assert lookup("--names", b, "--names=" + a, GRASS_HASH)[1] == GRASS.upper() + b"\n"


@pytest.mark.parametrize("first, second, lines", [
    (b"x", b"y", [b"x", b"y"]),              # no break at the end: the next list is not joined on
    (b"p\r", b"\nq", [b"p", b"", b"q"]),     # CR, then LF: two lists, so no CR LF between them
    (b"m\n", b"n\r\n", [b"m", b"n"]),
])
def test_each_list_keeps_its_own_lines(tmp_path, first, second, lines):
    (tmp_path / "1.list").write_bytes(first)
    (tmp_path / "2.list").write_bytes(second)
    joined = [b"xy", b"p\r\nq"]
    hashes = ["%08X" % mvref.gethash(6, line) for line in lines + joined]
    status, out, _ = lookup("--names", str(tmp_path / "1.list"), "--names", str(tmp_path / "2.list"), *hashes)
    assert status == 0
    found = out.split(b"\n")[:-1]
    assert found[:len(lines)] == lines
    for text, h in zip(found[len(lines):], hashes[len(lines):]):
        if text not in lines:
            assert text == b"__Unknown\\" + h.encode()


def test_environment_lists_in_order_and_a_missing_one_is_an_error(tmp_path):
    (tmp_path / "a.list").write_bytes(GRASS)
    (tmp_path / "b.list").write_bytes(GRASS.upper())
    env = {"MVDAT_NAMES": f"{tmp_path}/b.list::{tmp_path}/a.list"}
    assert lookup(GRASS_HASH, env=env)[1] == GRASS.upper() + b"\n"
    assert lookup("--names", str(tmp_path / "a.list"), GRASS_HASH, env=env)[1] == GRASS + b"\n"  # --names first
    status, out, err = lookup(GRASS_HASH, env={"MVDAT_NAMES": f"{tmp_path}/a.list:{tmp_path}/gone.list"})
    assert status == 1
    assert err.decode() == f'mvdat: Cannot open file "{tmp_path}/gone.list". No such file or directory.\n'


# --- the default list ---------------------------------------------------------------------------

@pytest.fixture
def alone(tmp_path):
    """mvdat in a folder of its own, under a prefix, with a home of its own."""
    (tmp_path / "prefix" / "bin").mkdir(parents=True)
    program = tmp_path / "prefix" / "bin" / "mvdat"
    shutil.copy(MVDAT, program)
    (tmp_path / "home").mkdir()
    return program


# Where lists stand -> which one the lookup finds; each list spells the Name its own way.
PLACES = {
    "beside": "prefix/bin/Projects/FileNames.list",
    "xdg": "data/mvdat/FileNames.list",
    "home": "home/.local/share/mvdat/FileNames.list",
    "installed": "prefix/share/mvdat/FileNames.list",
}
SPELLING = {"beside": GRASS, "xdg": GRASS.upper(), "home": GRASS.lower(), "installed": GRASS.swapcase()}


@pytest.mark.parametrize("present, xdg, found", [
    (["beside", "xdg", "installed"], "data", "beside"),
    (["xdg", "home", "installed"], "data", "xdg"),
    (["xdg", "home", "installed"], "", "home"),            # an empty XDG_DATA_HOME counts as unset
    (["xdg", "home", "installed"], "relative", "home"),    # and so does a relative one
    (["xdg", "installed"], None, "installed"),             # unset: ~/.local/share, not there
    (["installed"], "data", "installed"),
])
def test_the_default_list_is_the_first_found(tmp_path, alone, present, xdg, found):
    for place in present:
        path = tmp_path / PLACES[place]
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(SPELLING[place] + b"\r\n")
    env = {"HOME": str(tmp_path / "home")}
    if xdg is not None:
        env["XDG_DATA_HOME"] = str(tmp_path / xdg) if xdg == "data" else xdg
    status, out, err = lookup(GRASS_HASH, env=env, program=alone)
    assert (status, out, err) == (0, SPELLING[found] + b"\n", b"")


def test_no_default_list_warns_once_where_it_looked_after_the_errors(tmp_path, alone):
    write_archive(tmp_path / "x.dat", [(1, 16, 0)])
    env = {"HOME": str(tmp_path / "home")}
    done = run("unpack", str(tmp_path / "x.dat"), str(tmp_path / "gone.dat"), "-o", str(tmp_path / "out"),
               env=env, program=alone)
    lines = done.stderr.decode().splitlines()
    bin_dir = alone.parent
    assert done.returncode == 1
    # The archive that cannot be opened is named, the one before it was unpacked all the same.
    assert lines[0].startswith(f"{tmp_path}/x.dat: 1 entries listed, 1 written")
    assert lines[1] == f'mvdat: {tmp_path}/gone.dat: Cannot open file "{tmp_path}/gone.dat". No such file or directory.'
    assert lines[-1] == (
        f"mvdat: warning: no name list found (looked for {bin_dir}/Projects/FileNames.list, "
        f"{tmp_path}/home/.local/share/mvdat/FileNames.list, {bin_dir}/../share/mvdat/FileNames.list); "
        "every entry gets the unknown-name form")
    assert sum(line.startswith("mvdat: warning:") for line in lines) == 1


def test_with_no_list_at_all_every_entry_is_listed_unknown_after_the_warning(tmp_path, alone, shared_sample):
    bin_dir = alone.parent
    done = run("list", shared_sample.archive, env={"HOME": str(tmp_path / "home"), "XDG_DATA_HOME": ""},
               program=alone)
    assert done.returncode == 0
    assert done.stdout == mvref.listing(shared_sample.archive.read_bytes(), mvref.NameIndex([]))
    assert len(done.stdout.splitlines()) == 321
    assert done.stderr.decode() == (
        f"mvdat: warning: no name list found (looked for {bin_dir}/Projects/FileNames.list, "
        f"{tmp_path}/home/.local/share/mvdat/FileNames.list, {bin_dir}/../share/mvdat/FileNames.list); "
        "every entry gets the unknown-name form\n")


# --- list ---------------------------------------------------------------------------------------

def listing(*args):
    done = run("list", *args)
    assert done.returncode == 0, done.stderr
    return done.stdout.decode("latin-1").splitlines()


def test_list_has_a_line_per_entry_as_the_model_lists_it(shared_sample):
    done = run("list", shared_sample.archive, *shared_sample.names_args)
    assert done.returncode == 0
    assert done.stdout == mvref.listing(shared_sample.archive.read_bytes(), shared_sample.index())
    lines = done.stdout.split(b"\n")[:-1]
    assert len(lines) == 321
    assert lines[0] == b"Textures\\Terrain\\grass_01.dds\t00000F10\t1796"
    assert sum(line.startswith(b"__Unknown\\") for line in lines) == 25


def test_list_of_several_archives_starts_each_line_with_its_archive(shared_sample):
    names = shared_sample.names_args
    one = listing(shared_sample.archive, *names)
    both = listing(shared_sample.archive, shared_sample.archive, *names)
    assert both == [f"{shared_sample.archive}\t{line}" for line in one] * 2


def test_list_only_and_unknown(shared_sample):
    names = shared_sample.names_args
    every = listing(shared_sample.archive, *names)
    unknown = listing(shared_sample.archive, "--unknown", *names)
    assert unknown == [line for line in every if line.startswith("__Unknown\\")]
    assert len(unknown) == 25
    dds = listing(shared_sample.archive, "--only", "textures/**.DDS", *names)
    assert dds == [line for line in every if line.lower().startswith("textures\\") and ".dds\t" in line.lower()]
    assert listing(shared_sample.archive, "--only", "textures/**", "--unknown", *names) == []


def test_list_long_sizes_and_totals(tmp_path):
    sizes = [0, 1023, 1024, 1796, 10239, 10240, 1048575, 1048576, 0xFFFFFFFF]
    records = [(mvref.gethash(6, b"f%d" % k), 0x10 * k, size) for k, size in enumerate(sizes)]
    write_archive(tmp_path / "t.dat", records)  # listing reads no data, so the sizes need none
    (tmp_path / "n.list").write_bytes(b"f1\nf2\n")
    rows = listing(str(tmp_path / "t.dat"), "-l", "--names", str(tmp_path / "n.list"))
    assert rows[0] == "HASH      OFFSET      SIZE  NAME"
    assert [row.split()[2] for row in rows[1:-1]] == ["0", "1023", "1.0K", "1.8K", "10K", "10K", "1.0M", "1.0M", "4.0G"]
    assert rows[2] == "%08X  00000010    1023  f1" % records[1][0]
    assert rows[-1] == f"9 entries, 7 unknown, 4.1G ({sum(sizes)} bytes)"


def test_list_json_maps_each_byte_to_one_code_point(tmp_path):
    name = b'caf\xe9\\"q"\x01\xff \\x.dds'
    write_archive(tmp_path / "j.dat", [(mvref.gethash(6, name), 28, 3), (0xABCD, 31, 0)], b"abc")
    (tmp_path / "n.list").write_bytes(name + b"\r\n")
    done = run("list", "--json", str(tmp_path / "j.dat"), "--names", str(tmp_path / "n.list"))
    lines = done.stdout.splitlines()
    first, second = (json.loads(line) for line in lines)
    assert first == {"archive": f"{tmp_path}/j.dat", "index": 0, "hash": "%08X" % mvref.gethash(6, name),
                     "offset": 28, "size": 3, "name": name.decode("latin-1"), "known": True}
    assert first["name"].encode("latin-1") == name
    assert second == {"archive": f"{tmp_path}/j.dat", "index": 1, "hash": "0000ABCD", "offset": 31, "size": 0,
                      "name": "__Unknown\\0000ABCD", "known": False}
    assert b"\\u0001" in lines[0]  # control bytes are escaped, the rest stands as UTF-8


@pytest.mark.parametrize("args, status, error", [
    (["-l", "--json", "x.dat"], 2, "mvdat: options -l/--long and --json exclude each other"),
    ([], 2, "mvdat: list takes at least one ARCHIVE"),
    (["--long=yes", "x.dat"], 2, "mvdat: option -l/--long takes no value"),
])
def test_list_usage_errors(args, status, error):
    done = run("list", *args)
    assert done.returncode == status
    assert done.stderr.decode().splitlines()[0] == error
