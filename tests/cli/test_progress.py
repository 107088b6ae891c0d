"""mvdat's progress line on a terminal, run under script(1) as a user's terminal runs it: within the
terminal's width, and none where the terminal cannot redraw a line (TERM=dumb) or is none.
"""

from __future__ import annotations

import os
import re
import shlex
import subprocess

import pytest

from cli_harness import MVDAT, RUN_TIMEOUT_S, environment, run

# The figures of a progress line, whatever the command.
PROGRESS = re.compile(r"MiB/s|\d+/\d+ entries")


def on_terminal(args: list, columns: int, term: str = "xterm") -> list[str]:
    """What mvdat writes on a terminal of columns columns, cut where the line is redrawn or ends."""
    line = f"stty cols {columns} rows 24; exec " + shlex.join([MVDAT, *map(os.fspath, args)])
    done = subprocess.run(["script", "-q", "-e", "-c", line, "/dev/null"], stdin=subprocess.DEVNULL,
                          capture_output=True, env=environment({"TERM": term}), timeout=RUN_TIMEOUT_S)
    assert done.returncode == 0, done.stdout
    return re.split(r"[\r\n]+", done.stdout.decode("latin-1"))


def unpack_words(listed, out) -> list:
    return ["unpack", listed.archive, *listed.names_args, "-o", out]


@pytest.mark.parametrize("columns", [40, 60, 200])
def test_the_progress_line_fits_the_terminal(sample, tmp_path, columns):
    shown = on_terminal(unpack_words(sample, tmp_path / f"out{columns}"), columns)
    drawn = [piece for piece in shown if PROGRESS.search(piece) and "entries listed" not in piece]
    assert drawn, shown
    assert [piece for piece in drawn if len(piece) >= columns] == []
    # The last line drawn, all done: the widest bar where there is room for it, a narrower one
    # where there is less, none where the figures take the line.
    bar = {40: r"", 60: r"\[#{10,29}\] ", 200: r"\[#{30}\] "}[columns]
    assert re.match(bar + "321/321 entries ", drawn[-1]), drawn


@pytest.mark.parametrize("command", ["repack", "create"])
def test_repack_and_create_show_their_progress_within_the_terminal(sample, tmp_path, command):
    tree = tmp_path / "tree"
    assert run(*unpack_words(sample, tree)).returncode == 0
    (tree / "Textures" / "Terrain" / "grass_01.dds").write_bytes(b"changed")
    words = ["repack", sample.archive, tree, *sample.names_args] if command == "repack" else ["create", tree]
    shown = on_terminal(words + ["-o", tmp_path / "new.dat"], 40)
    drawn = [piece for piece in shown if PROGRESS.search(piece)]
    # What repack compares, then what either writes, the last of each drawn whole.
    assert drawn, shown
    assert [piece for piece in drawn if len(piece) >= 40] == []
    if command == "repack":
        assert any(piece.endswith("321/321 entries compared") for piece in drawn), drawn
    size = (tmp_path / "new.dat").stat().st_size / (1024 * 1024)
    assert any(f"{size:.1f} of {size:.1f} MiB" in piece for piece in drawn), drawn


@pytest.mark.parametrize("term, args", [("dumb", []), ("xterm", ["-q"]), ("xterm", ["-v"])],
                         ids=["TERM=dumb", "quiet", "verbose"])
def test_no_progress_line_where_none_is_wanted(sample, tmp_path, term, args):
    shown = on_terminal(unpack_words(sample, tmp_path / "out") + args, 80, term)
    assert [piece for piece in shown if PROGRESS.search(piece) and "entries listed" not in piece] == []


def test_no_progress_line_off_a_terminal(sample, tmp_path):
    done = run(*unpack_words(sample, tmp_path / "out"))
    assert (done.returncode, done.stderr.count(b"\r")) == (0, 0)
