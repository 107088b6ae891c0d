"""mvdat guess: its output lines, --accept, shards merged, usage errors, and Ctrl-C.
"""

from __future__ import annotations

import fcntl
import os
import pty
import re
import shlex
import shutil
import signal
import struct
import subprocess
import termios

import pytest

import mvref
from cli_harness import RUN_TIMEOUT_S, command, environment, run

SEARCH = ["--deep", "--pattern", "{dir}{word}{num}{ext}", "--pattern", "{dir}{word}_{word}{num:2}{ext}"]


def guess(*args, **kw):
    return run("guess", *args, **kw)


def rows(out: bytes) -> list[list[bytes]]:
    return [line.split(b"\t") for line in out.splitlines()]


def best_per_hash(out: bytes) -> list[list[bytes]]:
    """The first row of each hash: its best name."""
    seen, best = set(), []
    for row in rows(out):
        if row[0] not in seen:
            seen.add(row[0])
            best.append(row)
    return best


def test_one_ranked_line_per_hit_whose_name_has_the_hash(shared_sample):
    done = guess(shared_sample.archive, *shared_sample.names_args, "-j", "2")
    assert done.returncode == 0, done.stderr
    for row in rows(done.stdout):
        assert len(row) == 4
        assert row[0] == mvref.hash_text(mvref.gethash(6, row[1])).encode()
    # The sample's maps hold text, and generic text agrees with known text extensions only.
    for row in best_per_hash(done.stdout):
        assert (b"content=" in row[3]) == (not row[1].endswith(b".map")), row
    # The sample leaves every 13th of its names out of the list: 25 of them.
    assert len(best_per_hash(done.stdout)) == 25
    # The plan comes before the search, with every tier; the summary after it.
    err = done.stderr.decode()
    plan = err.index("guess: plan")
    for tier in ("neighbours ", "neighbours+", "folder ", "nearby ", "whole list "):
        assert err.find("\n  " + tier, plan) > plan, tier
    assert err.index("expected false hits:") > plan


@pytest.mark.parametrize("ending", ["\n", "\r", "\r\n", ""], ids=["LF", "CR", "CR LF", "no break"])
def test_accepted_names_start_on_a_line_of_their_own_whatever_break_the_list_ends_in(shared_sample, tmp_path,
                                                                                     ending):
    accepted = tmp_path / "accepted.list"
    accepted.write_bytes(b"first" + ending.encode())
    done = guess(shared_sample.archive, *shared_sample.names_args, "--accept", accepted)
    assert done.returncode == 0, done.stderr
    head = b"first" + (ending.encode() or b"\r\n")
    text = accepted.read_bytes()
    assert text.startswith(head)
    assert text[len(head):].startswith(rows(done.stdout)[0][1] + b"\r\n")


def test_accept_appends_the_best_names_as_cr_lf_lines(shared_sample, tmp_path):
    # A list whose last line has no break: it gets one before the first name appended.
    accepted = tmp_path / "accepted.list"
    accepted.write_bytes(b"first")
    done = guess(shared_sample.archive, *shared_sample.names_args, "--accept", accepted)
    assert done.returncode == 0, done.stderr
    # The best name of each hash: where its content agrees with its extension, and for the 3
    # maps, whose content no extension is known for, where its numbering and its place between
    # its neighbours speak for it.
    best = best_per_hash(done.stdout)
    assert sum(row[3].startswith(b"content=") for row in best) == 22
    assert all(b"numbering" in row[3] and b"between" in row[3] for row in best if not row[3].startswith(b"content="))
    assert accepted.read_bytes() == b"first\r\n" + b"".join(row[1] + b"\r\n" for row in best)
    assert "25 names appended" in done.stderr.decode()


def test_accept_refuses_a_list_with_a_zero_byte_before_the_search_and_leaves_it(shared_sample, tmp_path):
    held = tmp_path / "held.list"
    held.write_bytes(b"Tex\\a.dds\r\n\0Tex\\b.dds\r\n")
    done = guess(shared_sample.archive, *shared_sample.names_args, "--accept", held)
    assert done.returncode == 1
    err = done.stderr.decode()
    assert f'"{held}" holds a zero byte (at byte 11)' in err
    assert "guess: plan" not in err
    assert done.stdout == b""
    assert held.read_bytes() == b"Tex\\a.dds\r\n\0Tex\\b.dds\r\n"


def test_accept_through_a_link_appends_to_the_list_it_leads_to_and_keeps_the_link(shared_sample, tmp_path):
    (tmp_path / "kept.list").write_bytes(b"first\r\n")
    (tmp_path / "linked.list").symlink_to("kept.list")
    done = guess(shared_sample.archive, *shared_sample.names_args, "--accept", tmp_path / "linked.list")
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "linked.list").is_symlink()
    kept = (tmp_path / "kept.list").read_bytes()
    assert kept.startswith(b"first\r\n")
    assert len(kept) > len(b"first\r\n")


def names_tried(err: bytes) -> int:
    """From "guess: N names tried"."""
    return int(re.search(rb" (\d+) names tried", err).group(1))


def shards_one_after_another(shared_sample, tmp_path) -> list:
    files = []
    for k in (1, 2, 3):
        part = guess(shared_sample.archive, *shared_sample.names_args, *SEARCH, "-j", str(k), "--shard", f"{k}/3")
        assert part.returncode == 0, part.stderr
        assert f"shard {k} of 3" in part.stderr.decode()
        (tmp_path / f"shard-{k}.tsv").write_bytes(part.stdout)
        files.append((tmp_path / f"shard-{k}.tsv", names_tried(part.stderr)))
    return files


def shards_through_gnu_parallel(shared_sample, tmp_path) -> list:
    """The shards as the README runs them."""
    if shutil.which("parallel") is None:
        pytest.skip("GNU parallel is not installed")
    search = " ".join(shlex.quote(os.fsdecode(w)) for w in command(
        "guess", shared_sample.archive, *shared_sample.names_args, *SEARCH))
    line = f"{search} --shard {{}}/3 > {shlex.quote(str(tmp_path))}/part-{{}}.tsv 2>/dev/null"
    subprocess.run(["parallel", "--will-cite", "-j", "3", line, ":::", "1", "2", "3"], check=True,
                   env=environment(), timeout=RUN_TIMEOUT_S)
    return [(tmp_path / f"part-{k}.tsv", None) for k in (1, 2, 3)]


@pytest.mark.parametrize("shards", [shards_one_after_another, shards_through_gnu_parallel],
                         ids=["one after another", "through GNU parallel"])
def test_shards_merged_are_one_run(shared_sample, tmp_path, shards):
    one = guess(shared_sample.archive, *shared_sample.names_args, *SEARCH, "-j", "2")
    assert one.returncode == 0, one.stderr
    assert len(rows(one.stdout)) > 20
    parts = shards(shared_sample, tmp_path)
    tried = [n for _, n in parts if n is not None]
    if tried:
        # The shards share the work out.
        assert all(0 < n < names_tried(one.stderr) for n in tried)
        assert sum(tried) == names_tried(one.stderr)
    merged = guess("--merge", *(path for path, _ in parts))
    assert merged.returncode == 0, merged.stderr
    assert merged.stdout == one.stdout


@pytest.fixture(scope="module")
def bad_inputs(tmp_path_factory):
    work = tmp_path_factory.mktemp("guess-inputs")
    a, b = mvref.gethash(6, b"a.txt"), mvref.gethash(6, b"B.TXT")
    (work / "known.dat").write_bytes(mvref.build_archive([(a, 28, 1), (b, 29, 1)], b"ab"))
    (work / "known.list").write_bytes(b"a.txt\r\nb.txt\r\nend\r\n")
    (work / "bad.dat").write_bytes(b"\xFF\xFF\xFF\xFF")
    (work / "hits.tsv").write_bytes(b"0BA8A4D2\tTex\\a.dds\t6\tcontent=DDS,folder\r\nno tabs here\r\n")
    return work


# Arguments, with {work} the folder of the inputs and {sample} the sample's; the status; a part
# of the message.
REPORTED = [
    (["{work}/known.dat", "--names", "{work}/known.list"], 0, "every one of the 2 entries has a listed name"),
    ([], 2, "guess takes at least one ARCHIVE"),
    (["{sample}/sample.dat", "--pattern", "{{nope}}"], 2, "unknown slot {{nope}}"),
    (["{sample}/sample.dat", "-j", "0"], 2, "option -j/--jobs takes a number of threads"),
    (["{work}/bad.dat", "--names", "{sample}/FileNames.list"], 1, "mvdat: {work}/bad.dat: Invalid DAT archive!"),
    (["{work}/missing.dat", "--names", "{sample}/FileNames.list"], 1, "Cannot open file"),
    (["--merge", "{work}/hits.tsv"], 1, "hits.tsv\", line 2: not a line of guess's output"),
    (["--merge"], 2, "guess --merge takes at least one FILE"),
    (["{sample}/sample.dat", "--shard", "4/3"], 2, "--shard takes K/N"),
    (["{sample}/sample.dat", "--shard", "0/3"], 2, "--shard takes K/N"),
    (["{sample}/sample.dat", "--time", "0"], 2, "--time takes a number of seconds"),
]


@pytest.mark.parametrize("args, status, message", REPORTED, ids=[" ".join(a) or "(no words)" for a, _, _ in REPORTED])
def test_archives_with_nothing_unknown_and_bad_arguments_are_reported(bad_inputs, shared_sample, args, status,
                                                                      message):
    where = {"work": bad_inputs, "sample": shared_sample.folder}
    done = guess(*(a.format(**where) for a in args))
    assert done.returncode == status, done.stderr
    assert message.format(**where) in done.stderr.decode()


def test_ctrl_c_ends_the_search_and_prints_what_was_found(shared_sample):
    # A search of years, interrupted once the plan names it: from that line on, Ctrl-C ends the
    # search rather than the program.
    pattern = "{word}{num:6}{num:6}{ext}"
    args = command("guess", shared_sample.archive, *shared_sample.names_args, "-j", "2", "--deep", "--pattern", pattern)
    with subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          env=environment()) as process:
        err = b""
        for line in process.stderr:
            err += line
            if pattern.encode() in line:
                process.send_signal(signal.SIGINT)
                break
        err += process.stderr.read()
        status = process.wait(timeout=RUN_TIMEOUT_S)
    text = err.decode()
    assert status == 130, text
    assert "interrupted: " in text
    # A plan that expects more false hits than names says so before it starts.
    assert text.index("warning: more false hits than names are expected") < text.index("interrupted: ")
    assert "expected false hits" in text


def test_best_prints_the_first_line_of_each_hash(shared_sample):
    every = guess(shared_sample.archive, *shared_sample.names_args, "-j", "2")
    best = guess(shared_sample.archive, *shared_sample.names_args, "-j", "2", "--best")
    assert every.returncode == best.returncode == 0, best.stderr
    assert rows(best.stdout) == best_per_hash(every.stdout)
    assert guess(shared_sample.archive, "--stream", "--best").returncode == 2


def plan_patterns(err: bytes) -> list[str]:
    """The patterns of the plan's rows, each once, in order."""
    seen = []
    for line in err.decode().splitlines():
        fields = line.split()
        if line.startswith("  ") and len(fields) > 2 and fields[1].startswith("{") and fields[1] not in seen:
            seen.append(fields[1])
        if line.startswith("  neighbours+") and fields[1] not in seen:
            seen.append(fields[1])
    return seen


@pytest.mark.parametrize("args, patterns", [
    ([], ["{dir}{word}{ext}", "{dir}{word}{num}{ext}", "{dir}{word}_{word}{ext}", "{dir}{word}-{word}{ext}"]),
    (["--pattern", "{dir}{word}{num:3}{ext}"],
     ["{dir}{word}{ext}", "{dir}{word}{num}{ext}", "{dir}{word}_{word}{ext}", "{dir}{word}-{word}{ext}",
      "{dir}{word}{num:3}{ext}"]),
    (["--pattern", "{dir}{word}{ext}"],
     ["{dir}{word}{ext}", "{dir}{word}{num}{ext}", "{dir}{word}_{word}{ext}", "{dir}{word}-{word}{ext}"]),
    (["--no-defaults", "--pattern", "{dir}{word}{num:3}{ext}"], ["{dir}{word}{num:3}{ext}"]),
], ids=["defaults", "one added", "a default again", "no defaults"])
def test_patterns_add_to_the_defaults_unless_no_defaults(shared_sample, args, patterns):
    done = guess(shared_sample.archive, *shared_sample.names_args, "-j", "2", *args)
    assert done.returncode == 0, done.stderr
    assert plan_patterns(done.stderr) == patterns
    assert guess(shared_sample.archive, "--no-defaults").returncode == 2


def test_stream_shows_a_reader_hits_before_the_run_ends_and_keeps_them_on_ctrl_c(shared_sample):
    # The sample's names are found in the first pieces of the plan; the deep pattern after them
    # would take years.
    args = command("guess", shared_sample.archive, *shared_sample.names_args, "-j", "2", "--deep", "--stream",
                   "--pattern", "{word}{word}{word}{word}{word}{ext}")
    with subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=environment()) as process:
        first = process.stdout.readline()
        assert process.poll() is None, "the run ended before its first hit was read"
        process.send_signal(signal.SIGINT)
        rest = process.stdout.read()
        err = process.stderr.read()
        status = process.wait(timeout=RUN_TIMEOUT_S)
    assert status == 130, err
    streamed = rows(first + rest)
    assert streamed
    for row in streamed:
        assert len(row) == 4 and row[0] == mvref.hash_text(mvref.gethash(6, row[1])).encode(), row
    # What was streamed before Ctrl-C is what --merge ranks.
    merged_file = shared_sample.folder / "streamed.tsv"
    merged_file.write_bytes(first + rest)
    merged = guess("--merge", merged_file)
    assert merged.returncode == 0, merged.stderr
    assert {row[1] for row in rows(merged.stdout)} == {row[1] for row in streamed}


def test_a_session_stopped_by_ctrl_c_resumes_to_the_hits_of_one_run(shared_sample, tmp_path):
    search = [shared_sample.archive, *shared_sample.names_args, "-j", "2"]
    one = guess(*search)
    assert one.returncode == 0, one.stderr
    session = tmp_path / "search.session"
    # Stopped once the plan is shown: wherever the stop lands, the session keeps the pieces done.
    args = command("guess", *search, "--session", session)
    with subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          env=environment()) as process:
        err = b""
        for line in process.stderr:
            err += line
            if line.startswith(b"guess: plan"):
                process.send_signal(signal.SIGINT)
                break
        err += process.stderr.read()
        status = process.wait(timeout=RUN_TIMEOUT_S)
    assert status in (0, 130), err.decode()
    assert session.read_bytes().startswith(b"mvdat guess session 1\n")
    resumed = guess(*search, "--session", session)
    assert resumed.returncode == 0, resumed.stderr
    assert b"guess: resumed from " in resumed.stderr
    assert resumed.stdout == one.stdout
    # A session holds one search: other options make another plan, which is refused.
    other = guess(*search, "--deep", "--session", session)
    assert other.returncode == 1
    assert b"is the session of another search" in other.stderr
    (tmp_path / "no.session").write_bytes(b"not a session\n")
    refused = guess(*search, "--session", tmp_path / "no.session")
    assert refused.returncode == 1
    assert b"is no session of mvdat guess" in refused.stderr


def test_on_a_terminal_the_progress_line_shows_the_step_and_the_hits(shared_sample):
    primary, secondary = pty.openpty()
    # Wide enough for the whole line: a narrower terminal cuts its figures at its edge.
    fcntl.ioctl(secondary, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 200, 0, 0))
    # A deep search of a few seconds on two threads, long enough for the line to be drawn.
    args = command("guess", shared_sample.archive, *shared_sample.names_args, "-j", "2", "--deep", "--no-defaults",
                   "--pattern", "{dir}{word}{word}{num:6}{ext}")
    with subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=secondary,
                          env=environment()) as process:
        os.close(secondary)
        drawn = b""
        while True:
            try:
                chunk = os.read(primary, 65536)
            except OSError:  # the terminal is gone with the run
                break
            if not chunk:
                break
            drawn += chunk
        assert process.wait(timeout=RUN_TIMEOUT_S) == 0
    os.close(primary)
    text = drawn.decode(errors="replace")
    assert re.search(r"\d+ hits  (folder|nearby|whole list|neighbours\+?) \{dir\}\{word\}\{word\}\{num:6\}\{ext\}",
                     text), text[-2000:]
