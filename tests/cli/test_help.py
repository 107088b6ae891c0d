"""mvdat's help as a user reads it in a terminal: every line within 80 columns, each command's
options with their short forms, and every way of asking for it.
"""

from __future__ import annotations

import pytest

import mvref

from cli_harness import run

COMMANDS = ["list", "unpack", "cat", "repack", "create", "hash", "lookup", "guess", "names", "mount", "help", "version"]


def commands_listed() -> list[str]:
    lines = run("help").stdout.decode().splitlines()
    start = lines.index("commands:") + 1
    return [line.split()[0] for line in lines[start:lines.index("", start)]]


def test_the_commands_listed_are_those_of_this_test():
    assert commands_listed() == COMMANDS


@pytest.mark.parametrize("words", [["--help"], ["help"]] + [[c, "--help"] for c in COMMANDS],
                         ids=lambda words: " ".join(words))
def test_help_fits_80_columns(words):
    done = run(*words)
    lines = done.stdout.decode().splitlines()
    assert done.returncode == 0
    assert len(lines) > 3
    assert [line for line in lines if len(line) > 80] == []


@pytest.mark.parametrize("words", [["-h"], ["--help"], ["help"]], ids=lambda words: " ".join(words))
def test_every_way_of_asking_gives_the_list_of_commands(words):
    assert run(*words).stdout == run("help").stdout


@pytest.mark.parametrize("command", ["list", "unpack", "repack", "lookup", "mount", "guess"])
def test_names_has_a_short_form(command):
    assert "  -n, --names FILE  " in run(command, "--help").stdout.decode()


def test_the_short_form_of_names_reads_the_list(shared_sample):
    grass = b"Textures\\Terrain\\grass_01.dds"
    done = run("lookup", "-n", shared_sample.names, mvref.hash_text(mvref.gethash(6, grass)))
    assert (done.returncode, done.stdout, done.stderr) == (0, grass + b"\n", b"")
