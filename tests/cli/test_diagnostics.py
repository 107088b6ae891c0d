"""mvdat's diagnostics on stderr: each error, warning, hint and notice starts with "mvdat: " (and
names the archive where it is about one), whatever the command and however it failed; a usage
error is its line and where the help is.
"""

from __future__ import annotations

import os
import re

import pytest

import mvref
from cli_harness import run

# What stderr holds besides diagnostics: unpack's and repack's summaries, guess's report and plan,
# and the line after a usage error.
REPORT = re.compile(r"^(\S+: )?(dry run: )?\d+ entries (listed|kept)|^guess: |^  |^Try 'mvdat( \w+)? --help'\.$")


@pytest.fixture(scope="module")
def inputs(tmp_path_factory, shared_sample):
    work = tmp_path_factory.mktemp("diagnostics")
    (work / "invalid.dat").write_bytes(b"\x00\x00\x10\x00")
    (work / "short.dat").write_bytes(mvref.build_archive([(1, 0, 0x10000)]))
    (work / "slash.list").write_bytes(b"doc/git/README\n")
    (work / "bom.list").write_bytes(b"\xEF\xBB\xBFa.txt\n")
    (work / "hits.tsv").write_bytes(b"no tabs here\r\n")
    (work / "cp1252.list").write_bytes(b"caf\xe9.wav\r\n")
    tree = work / "tree"
    (tree / "Mods").mkdir(parents=True)
    (tree / "Mods" / "extra.txt").write_bytes(b"mine")
    (tree / "link").symlink_to("/etc/passwd")
    os.mkfifo(tree / "fifo")
    (work / "full").mkdir()
    (work / "full" / "x").write_bytes(b"x")
    return work


# The words (with {work} the inputs' folder, {sample} the sample and {names} its list), the
# status, and the start of a diagnostic that must be among stderr's lines.
CASES = [
    ([], 2, "mvdat: no COMMAND given"),
    (["frobnicate"], 2, 'mvdat: unknown command "frobnicate"'),
    (["help", "frobnicate"], 2, 'mvdat: unknown command "frobnicate"'),
    (["version", "x"], 2, "mvdat: version takes no operand"),
    (["unpack", "--bogus", "x.dat"], 2, "mvdat: unknown option --bogus"),
    (["list", "{work}/missing.dat", "--names", "{names}"], 1,
     'mvdat: {work}/missing.dat: Cannot open file "{work}/missing.dat". No such file or directory.'),
    (["list", "{work}/invalid.dat", "--names", "{names}"], 1, "mvdat: {work}/invalid.dat: Invalid DAT archive!"),
    (["list", "{sample}", "--names", "{work}/missing.list"], 1,
     'mvdat: Cannot open file "{work}/missing.list". No such file or directory.'),
    (["list", "{sample}", "--names", "{names}", "--only", "*.none"], 1, 'mvdat: --only "*.none" matched no entry.'),
    (["lookup", "0", "--names", "{work}/slash.list"], 0, 'mvdat: hint: {work}/slash.list: its lines have "/"'),
    (["lookup", "0", "--names", "{work}/bom.list"], 0, "mvdat: hint: {work}/bom.list: its first line starts"),
    (["lookup", "xyz"], 2, 'mvdat: not a hash: "xyz"'),
    (["list", "{sample}", "--names", "{work}/cp1252.list"], 0, "mvdat: hint: 1 line of the name list holds bytes"),
    (["list", "{sample}", "--name-encoding", "nope"], 2, 'mvdat: option --name-encoding: the system knows no code'),
    (["hash", "-m", "x", "abc"], 2, "mvdat: option -m/--mode takes a number"),
    (["hash", "doc/git/README"], 0, 'mvdat: hint: "doc/git/README" has "/" between folders'),
    (["unpack", "{work}/short.dat", "--names", "{names}", "-o", "{work}/out"], 1,
     "mvdat: {work}/short.dat: Stream read error."),
    (["unpack", "{work}/missing.dat", "{work}/invalid.dat", "--names", "{names}", "-o", "{work}/out"], 1,
     "mvdat: {work}/invalid.dat: Invalid DAT archive!"),
    (["cat", "{sample}", "nothing.txt"], 1, 'mvdat: {sample}: no entry is named "nothing.txt"'),
    (["cat", "{work}/invalid.dat", "x"], 1, "mvdat: {work}/invalid.dat: Invalid DAT archive!"),
    (["unpack", "{sample}", "-o", "-"], 2, "mvdat: unpack writes files into a folder, and -o - names none"),
    (["repack", "{sample}", "{work}/tree", "-o", "{work}/new.dat", "--names", "{names}"], 0,
     'mvdat: warning: "Mods\\extra.txt" is named by no entry; not added (--add adds it)'),
    (["repack", "{sample}", "{work}/tree", "-o", "{work}/new.dat", "--names", "{names}"], 0,
     'mvdat: warning: "link" is a symbolic link; not read'),
    (["repack", "{sample}", "{work}/tree", "-o", "{work}/new.dat", "--names", "{names}"], 0,
     'mvdat: warning: "fifo" is not a plain file; not read'),
    (["repack", "{sample}", "{work}/no-tree", "-o", "{work}/new.dat", "--names", "{names}"], 1,
     'mvdat: No folder "{work}/no-tree" to repack from.'),
    (["repack", "{sample}", "{work}/tree"], 2, "mvdat: repack needs -o/--output NEW"),
    (["guess", "{work}/missing.dat", "--names", "{names}"], 1, "mvdat: {work}/missing.dat: Cannot open file"),
    (["guess", "--merge", "{work}/hits.tsv"], 1, "mvdat: \"{work}/hits.tsv\", line 1: not a line of guess's output"),
    (["guess", "{sample}", "--pattern", "{{nope}}"], 2, "mvdat: option --pattern: pattern"),
    (["mount", "{work}/missing.dat", "{work}/full", "--names", "{names}"], 1,
     "mvdat: {work}/missing.dat: Cannot open file"),
    (["mount", "{sample}", "{work}/full", "--names", "{names}"], 1,
     'mvdat: Cannot mount on "{work}/full". Directory not empty.'),
]


@pytest.mark.parametrize("args, status, diagnostic", CASES, ids=[" ".join(a) or "(no words)" for a, _, _ in CASES])
def test_every_diagnostic_starts_with_mvdat(inputs, shared_sample, args, status, diagnostic):
    where = {"work": inputs, "sample": shared_sample.archive, "names": shared_sample.names}
    done = run(*(a.format(**where) for a in args))
    lines = done.stderr.decode("latin-1").splitlines()
    assert done.returncode == status, lines
    assert any(line.startswith(diagnostic.format(**where)) for line in lines), lines
    assert [line for line in lines if not line.startswith("mvdat: ") and not REPORT.match(line)] == []


def test_the_warning_of_no_default_list_starts_with_mvdat(tmp_path, shared_sample):
    alone = tmp_path / "bin" / "mvdat"
    alone.parent.mkdir()
    alone.write_bytes(open(os.environ["MVDAT"], "rb").read())
    alone.chmod(0o755)
    done = run("list", shared_sample.archive, program=alone, env={"HOME": str(tmp_path)})
    assert done.returncode == 0
    assert done.stderr.decode().startswith("mvdat: warning: no name list found (looked for ")


def test_a_failed_standard_output_is_a_diagnostic(shared_sample):
    with open("/dev/full", "wb") as full:
        done = run("list", shared_sample.archive, *shared_sample.names_args, stdout=full)
    assert (done.returncode, done.stderr) == (1, b"mvdat: Cannot write to standard output. No space left on device.\n")


@pytest.mark.parametrize("args, error, command", [
    (["unpack", "--bogus", "x.dat"], "unknown option --bogus", "unpack"),
    (["list", "-l", "--json", "x.dat"], "options -l/--long and --json exclude each other", "list"),
    (["hash", "-m"], "option -m/--mode needs a value (MODE)", "hash"),
    (["guess", "--merge"], "guess --merge takes at least one FILE of hits", "guess"),
    (["frobnicate"], 'unknown command "frobnicate"', None),
    ([], "no COMMAND given", None),
], ids=["unknown option", "options that exclude each other", "no value", "no operand", "unknown command", "none"])
def test_a_usage_error_is_its_line_and_where_the_help_is(args, error, command):
    done = run(*args)
    help_command = f"mvdat {command} --help" if command else "mvdat --help"
    assert (done.returncode, done.stdout) == (2, b"")
    assert done.stderr.decode() == f"mvdat: {error}\nTry '{help_command}'.\n"
