"""--name-encoding: Names written in a Windows code page become UTF-8 file names on Linux, split on
their "\\" by the code page's character rule first; file names become Names again for repack and
cat; a Name that would convert to another place, or not at all, is refused; and without the option
a hint says that the bytes stay as they are.
"""

from __future__ import annotations

import json
import os

import pytest

import mvref
from cli_harness import disk_tree, files_of, run

# Names as a Windows packer of each code page writes them, with their bytes.
CP1252_NAMES = ["Sounds\\café.wav", "Textures\\Ünïcödé\\ß.dds", "plain.txt"]
# "表" is 0x95 0x5C in cp932: its second byte is "\", and no separator.
CP932_NAMES = ["日本\\表.txt", "ソ\\能力.ini", "plain.txt"]


def pack(folder, names: list[bytes]) -> tuple:
    """An archive of an entry for each Name (its bytes: the Name's own), and its list."""
    records, data, at = [], b"", 4 + 12 * len(names)
    for name in names:
        records.append((mvref.gethash(6, name), at, len(name)))
        data, at = data + name, at + len(name)
    archive, listed = folder / "a.dat", folder / "a.list"
    archive.write_bytes(mvref.build_archive(records, data))
    listed.write_bytes(b"".join(name + b"\r\n" for name in names))
    return archive, listed


def utf8_tree(names: list[str], code_page: str) -> dict:
    """The files an unpack into an empty folder leaves, by UTF-8 path: each entry's bytes are its Name's."""
    return {tuple(os.fsencode(part) for part in name.split("\\")): name.encode(code_page) for name in names}


@pytest.mark.parametrize("code_page, names", [("cp1252", CP1252_NAMES), ("cp932", CP932_NAMES)])
def test_unpack_makes_utf8_file_names_from_the_code_page(tmp_path, code_page, names):
    archive, listed = pack(tmp_path, [name.encode(code_page) for name in names])
    done = run("unpack", archive, "--names", listed, "--name-encoding", code_page, "-o", tmp_path / "out")
    assert done.returncode == 0, done.stderr
    assert files_of(disk_tree(tmp_path / "out")) == utf8_tree(names, code_page)


def test_without_the_code_page_a_double_byte_character_is_split_at_its_second_byte(tmp_path):
    # What the option mends: 0x95 0x5C read byte by byte is a folder "\x95" and a file "txt".
    archive, listed = pack(tmp_path, ["日本\\表.txt".encode("cp932")])
    done = run("unpack", archive, "--names", listed, "-o", tmp_path / "raw")
    assert done.returncode == 0, done.stderr
    assert set(files_of(disk_tree(tmp_path / "raw"))) == {("日本".encode("cp932"), b"\x95", ".txt".encode())}


@pytest.mark.parametrize("code_page, names", [("cp1252", CP1252_NAMES), ("cp932", CP932_NAMES)])
def test_list_shows_the_names_converted(tmp_path, code_page, names):
    archive, listed = pack(tmp_path, [name.encode(code_page) for name in names])
    done = run("list", archive, "--names", listed, "--name-encoding", code_page)
    assert (done.returncode, done.stderr) == (0, b"")
    assert [line.split("\t")[0] for line in done.stdout.decode("utf-8").splitlines()] == names
    as_json = run("list", "--json", archive, "--names", listed, "--name-encoding", code_page)
    assert [json.loads(line)["name"] for line in as_json.stdout.splitlines()] == names


def test_only_matches_the_converted_names(tmp_path):
    archive, listed = pack(tmp_path, [name.encode("cp1252") for name in CP1252_NAMES])
    done = run("list", archive, "--names", listed, "--name-encoding", "cp1252", "--only", "textures/Ü*/**")
    assert done.returncode == 0, done.stderr
    assert [line.split("\t")[0] for line in done.stdout.decode().splitlines()] == ["Textures\\Ünïcödé\\ß.dds"]


def test_cat_takes_a_name_in_the_users_encoding(tmp_path):
    archive, listed = pack(tmp_path, [name.encode("cp932") for name in CP932_NAMES])
    done = run("cat", archive, "日本/表.txt", "--name-encoding", "cp932")
    assert (done.returncode, done.stdout) == (0, "日本\\表.txt".encode("cp932"))
    assert run("cat", archive, "日本/表.txt").returncode == 1  # as bytes it is another Name
    refused = run("cat", archive, "café", "--name-encoding", "cp932")
    assert refused.returncode == 1
    assert refused.stderr.decode() == (f'mvdat: {archive}: "café" names no entry, as it has no Name in the code '
                                       'page: its component "café" does not convert to cp932.\n')


# UTF-7 spells "/" as "+AC8-" and "." as "+AC4-": components that become other places.
REFUSED = [
    ("UTF-7", b"a+AC8-b\\x.txt", 'Its component "a+AC8-b" converts to "a/b", which holds a separator or a zero byte'),
    ("UTF-7", b"up\\+AC4ALg-\\x.txt", 'Its component "+AC4ALg-" converts to "..", which names a folder'),
    ("UTF-7", b"+AC4-", 'Its component "+AC4-" converts to ".", which names a folder'),
    ("cp932", "café.txt".encode("cp1252"), 'Its component "caf\xe9.txt" does not convert from cp932'),
    ("cp1252", b"odd\x81.txt", 'Its component "odd\x81.txt" does not convert from cp1252'),
]


@pytest.mark.parametrize("code_page, name, reason", REFUSED, ids=[r[1].decode("latin-1") for r in REFUSED])
def test_a_name_that_converts_to_another_place_or_not_at_all_is_the_create_error(tmp_path, code_page, name,
                                                                                  reason):
    archive, listed = pack(tmp_path, [b"first.txt", name, b"after.txt"])
    done = run("unpack", archive, "--names", listed, "--name-encoding", code_page, "-o", tmp_path / "out")
    lines = done.stderr.decode("latin-1").splitlines()
    confined = b"/".join(part for part in name.replace(b"\\", b"/").split(b"/") if part not in (b"", b".", b".."))
    assert done.returncode == 1
    assert lines[0] == f'mvdat: {archive}: Cannot create file "{tmp_path}/out/{confined.decode("latin-1")}". {reason}.'
    assert lines[-1].startswith("2 entries listed, 1 written")
    assert files_of(disk_tree(tmp_path / "out")) == {(b"first.txt",): b"first.txt"}


@pytest.mark.parametrize("code_page, name, reason", REFUSED[:2], ids=["holds /", "becomes .."])
def test_list_shows_such_a_name_with_its_bytes_and_a_warning(tmp_path, code_page, name, reason):
    archive, listed = pack(tmp_path, [name])
    done = run("list", archive, "--names", listed, "--name-encoding", code_page)
    assert done.returncode == 0
    assert done.stdout.split(b"\t")[0] == name
    assert done.stderr.decode() == (f'mvdat: {archive}: warning: entry 1 "{name.decode()}" is listed with the bytes '
                                    f"of its Name: {reason[0].lower()}{reason[1:]}\n")


def test_repack_finds_the_converted_files_and_adds_new_ones_under_their_code_page_names(tmp_path):
    archive, listed = pack(tmp_path, [name.encode("cp1252") for name in CP1252_NAMES])
    encoding = ["--names", listed, "--name-encoding", "cp1252"]
    assert run("unpack", archive, *encoding, "-o", tmp_path / "tree").returncode == 0
    same = run("repack", archive, tmp_path / "tree", "-o", tmp_path / "same.dat", *encoding)
    assert same.returncode == 0, same.stderr
    assert (tmp_path / "same.dat").read_bytes() == archive.read_bytes()

    (tmp_path / "tree" / "Sounds" / "café.wav").write_bytes(b"changed")
    (tmp_path / "tree" / "Sounds" / "thé.wav").write_bytes(b"new")
    added = run("repack", archive, tmp_path / "tree", "-o", tmp_path / "new.dat", *encoding, "--add")
    assert added.returncode == 0, added.stderr
    assert added.stderr.decode().splitlines()[-1].startswith("2 entries kept, 1 replaced, 1 added, ")
    entries = mvref.read_archive((tmp_path / "new.dat").read_bytes())
    assert entries[-1].name_hash == mvref.gethash(6, "Sounds\\thé.wav".encode("cp1252"))
    with open(tmp_path / "a.list", "ab") as more:
        more.write("Sounds\\thé.wav".encode("cp1252") + b"\r\n")
    again = run("unpack", tmp_path / "new.dat", *encoding, "-o", tmp_path / "again")
    assert again.returncode == 0, again.stderr
    assert disk_tree(tmp_path / "again") == disk_tree(tmp_path / "tree")


def test_repack_refuses_to_add_a_file_that_has_no_name_in_the_code_page(tmp_path):
    archive, listed = pack(tmp_path, [b"plain.txt"])
    (tmp_path / "tree").mkdir()
    (tmp_path / "tree" / "日本.txt").write_bytes(b"x")
    done = run("repack", archive, tmp_path / "tree", "-o", tmp_path / "new.dat", "--names", listed,
               "--name-encoding", "cp1252", "--add")
    assert done.returncode == 1
    assert done.stderr.decode().splitlines()[-1] == (
        f'mvdat: The file "{tmp_path}/tree/日本.txt" has no Name in the code page: its component "日本.txt" does not '
        "convert to cp1252.")
    assert not (tmp_path / "new.dat").exists()


@pytest.mark.parametrize("code_page, error", [
    ("nonsense", 'the system knows no code page "nonsense"'),
    ("UTF-16", 'in "UTF-16" "\\" or "/" is no character of its own, so it cannot hold Names'),
])
def test_a_code_page_that_cannot_be_used_is_a_usage_error(tmp_path, code_page, error):
    done = run("list", "x.dat", "--name-encoding", code_page)
    assert done.returncode == 2
    assert done.stderr.decode().splitlines()[0] == f"mvdat: option --name-encoding: {error}"


@pytest.mark.parametrize("command", [["list"], ["unpack", "-o", "{out}"], ["unpack", "--dry-run", "-o", "{out}"]])
def test_without_the_option_a_hint_says_the_bytes_stay(tmp_path, command):
    names = [name.encode("cp1252") for name in CP1252_NAMES]
    archive, listed = pack(tmp_path, names)
    done = run(command[0], archive, "--names", listed, *(w.format(out=tmp_path / "out") for w in command[1:]))
    assert done.returncode == 0
    assert done.stderr.decode("latin-1").splitlines()[0] == (
        'mvdat: hint: 2 lines of the name list hold bytes that are no UTF-8 (the first: "Sounds\\caf\xe9.wav"), '
        "which file names get as they are; --name-encoding CP, the code page they are written in (cp1252, cp932, "
        "...), makes them UTF-8")


@pytest.mark.parametrize("names, args", [
    ([name.encode("utf-8") for name in CP1252_NAMES], ["list"]),  # UTF-8 already
    ([name.encode("cp1252") for name in CP1252_NAMES], ["lookup", "0"]),  # a command that makes no file names
], ids=["utf-8", "lookup"])
def test_no_hint_where_none_is_needed(tmp_path, names, args):
    archive, listed = pack(tmp_path, names)
    done = run(args[0], *([archive] if args[0] == "list" else args[1:]), "--names", listed)
    assert (done.returncode, done.stderr) == (0, b"")
