"""mvdat.exe as a Windows user runs it, under Wine: "/?" asks for help as Windows' programs take
it, and the help names the places where mvdat.exe looks for its name list, Windows' own.

Run by ctest in the Windows build with MVDAT_EXE and WINE_RUN naming the program and the script.
"""

from __future__ import annotations

import os
import struct
import subprocess
import sys
from pathlib import Path

import pytest

sys.dont_write_bytecode = True  # no cache beside the sources
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "reference"))
import mvref  # noqa: E402

MVDAT_EXE = os.environ["MVDAT_EXE"]
WINE_RUN = os.environ["WINE_RUN"]
# A bound on any one run, so that a run that hangs fails its test instead of stalling the suite.
RUN_TIMEOUT_S = 300


def run(*args) -> subprocess.CompletedProcess:
    environment = {k: v for k, v in os.environ.items() if k not in ("MVDAT_NAMES", "XDG_DATA_HOME")}
    return subprocess.run(["bash", WINE_RUN, MVDAT_EXE, *args], capture_output=True, env=environment,
                          timeout=RUN_TIMEOUT_S)


def lines(output: bytes) -> list[str]:
    return output.decode("latin-1").splitlines()


@pytest.mark.parametrize("words, same_as", [(["/?"], ["help"]), (["unpack", "/?"], ["help", "unpack"])],
                         ids=["/?", "unpack /?"])
def test_slash_question_mark_is_help(words, same_as):
    asked, help_text = run(*words), run(*same_as)
    assert (asked.returncode, asked.stderr) == (0, b"")
    assert asked.stdout == help_text.stdout
    assert len(lines(asked.stdout)) > 3


def test_the_help_names_windows_places_and_fits_80_columns():
    text = lines(run("list", "--help").stdout)
    names = " ".join(line.strip() for line in text if "name list" in line or line.startswith(" " * 10))
    for place in ("%MVDAT_NAMES%", "Projects\\ beside mvdat.exe", "%APPDATA%\\mvdat\\"):
        assert place in names
    assert "~/" not in names and "XDG" not in names
    assert [line for line in text if len(line) > 80] == []


def test_without_a_list_the_warning_names_the_application_data_folder(tmp_path):
    (tmp_path / "empty.dat").write_bytes(b"\0\0\0\0")
    done = run("list", "Z:" + str(tmp_path / "empty.dat").replace("/", "\\"))
    warning = lines(done.stderr)[-1]
    assert done.returncode == 0
    assert warning.startswith("mvdat: warning: no name list found (looked for ")
    assert "\\AppData\\Roaming\\mvdat\\FileNames.list" in warning
    assert ".local" not in warning


def test_cat_writes_the_bytes_as_they_are(tmp_path):
    data = b"line\nnext\r\nlast\n\x1a\x00end"  # LF, CR LF, Ctrl-Z: what text mode would change
    (tmp_path / "a.dat").write_bytes(struct.pack("<IIII", 1, 0xABCD, 16, len(data)) + data)
    done = run("cat", "Z:" + str(tmp_path / "a.dat").replace("/", "\\"), "0000ABCD")
    assert (done.returncode, done.stderr) == (0, b"")
    assert done.stdout == data


@pytest.mark.parametrize("code_page, name, written", [
    ("cp1252", "Sounds\\café.wav".encode("cp1252"), "Sounds/café.wav"),
    ("1252", "Sounds\\café.wav".encode("cp1252"), "Sounds/café.wav"),     # the code page by its number
    ("cp932", "日本\\表.txt".encode("cp932"), None),   # no counterpart in the system's code page, 1252 here
])
def test_name_encoding_makes_file_names_in_the_systems_code_page(tmp_path, code_page, name, written):
    data = b"bytes"
    (tmp_path / "a.dat").write_bytes(struct.pack("<IIII", 1, mvref.gethash(6, name), 16, len(data)) + data)
    (tmp_path / "a.list").write_bytes(name + b"\r\n")
    done = run("unpack", "Z:" + str(tmp_path / "a.dat").replace("/", "\\"), "--names",
               "Z:" + str(tmp_path / "a.list").replace("/", "\\"), "--name-encoding", code_page, "-o",
               "Z:" + str(tmp_path / "out").replace("/", "\\"))
    if written:
        assert done.returncode == 0, done.stderr
        assert (tmp_path / "out" / written).read_bytes() == data
    else:
        assert done.returncode == 1
        assert b"does not convert from cp932." in done.stderr


def test_a_code_page_that_windows_knows_not_is_a_usage_error():
    done = run("list", "x.dat", "--name-encoding", "cp77777")
    assert done.returncode == 2
    assert lines(done.stderr)[0] == 'mvdat: option --name-encoding: the system knows no code page "cp77777"'


def winpath(path) -> str:
    return "Z:" + str(path).replace("/", "\\")


def test_create_and_unpack_give_the_files_back(tmp_path):
    files = {"Data/items.xml": b"<items/>\r\n", "Data/deep/a.bin": bytes(range(256)), "top.txt": b""}
    for name, data in files.items():
        (tmp_path / "tree" / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / "tree" / name).write_bytes(data)
    # The list of the Names stored, appended under the lock of its folder as Windows takes it.
    made = run("create", winpath(tmp_path / "tree"), "-o", winpath(tmp_path / "new.dat"), "--names-out",
               winpath(tmp_path / "new.list"))
    assert made.returncode == 0, made.stderr
    assert sorted((tmp_path / "new.list").read_bytes().split(b"\r\n")) == sorted(
        [b""] + [n.replace("/", "\\").encode() for n in files])
    back = run("unpack", winpath(tmp_path / "new.dat"), "--names", winpath(tmp_path / "new.list"), "-o",
               winpath(tmp_path / "back"))
    assert back.returncode == 0, back.stderr
    assert {name: (tmp_path / "back" / name).read_bytes() for name in files} == files
