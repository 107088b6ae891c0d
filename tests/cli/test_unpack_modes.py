"""mvdat unpack -v, -q, --dry-run and --overwrite, on an archive packed from a real tree of
/usr/share and on output folders that hold files of another run and symbolic links.
"""

from __future__ import annotations

import shutil
from pathlib import Path

import pytest

import cli_harness
from cli_harness import files_and_links as tree

SOURCE_TREES = ["/usr/share/common-licenses", "/usr/share/doc/bash", "/usr/share/doc/cmake"]


def run(*args, check_status=0):
    done = cli_harness.run(*args)
    assert done.returncode == check_status, done.stderr
    return done.stdout.decode(), done.stderr.decode()


@pytest.fixture(scope="module")
def packed(tmp_path_factory):
    """An archive of a real tree, packed by mvdat create, and the name list of its files."""
    work = tmp_path_factory.mktemp("packed")
    source = next(Path(t) for t in SOURCE_TREES if Path(t).is_dir() and any(Path(t).iterdir()))
    shutil.copytree(source, work / "tree", symlinks=False, ignore_dangling_symlinks=True)
    files = sorted(p.relative_to(work / "tree") for p in (work / "tree").rglob("*") if p.is_file())
    run("create", work / "tree", "-o", work / "real.dat")  # checks its status
    (work / "names.list").write_bytes(b"".join(str(f).replace("/", "\\").encode() + b"\r\n" for f in files))
    return work, len(files)


def unpack(work, out, *options, status=0):
    return run("unpack", work / "real.dat", "--names", work / "names.list", "-o", out, *options, check_status=status)


def summary(err: str) -> str:
    return err.strip().splitlines()[-1]


def test_verbose_says_what_became_of_each_file(packed, tmp_path):
    work, n = packed
    out, err = unpack(work, tmp_path / "out", "-v")
    assert sorted(out.splitlines()) == sorted(f"written {tmp_path}/out/{p}" for p in tree(work / "tree"))
    assert summary(err).startswith(f"{n} entries listed, {n} written, 0 skipped")
    out, _ = unpack(work, tmp_path / "out", "--verbose")
    assert sorted(out.splitlines()) == sorted(f"skipped {tmp_path}/out/{p}" for p in tree(work / "tree"))


def test_quiet_prints_nothing_but_errors(packed, tmp_path):
    work, _ = packed
    assert unpack(work, tmp_path / "out", "-q") == ("", "")
    out, err = run("unpack", "-q", tmp_path / "gone.dat", check_status=1)
    assert err.startswith(f'mvdat: {tmp_path}/gone.dat: Cannot open file "{tmp_path}/gone.dat".')
    assert "entries listed" not in err


def test_dry_run_makes_nothing_and_says_what_the_run_will_do(packed, tmp_path):
    work, n = packed
    first = sorted(tree(work / "tree"))[0]
    (tmp_path / "out" / first).parent.mkdir(parents=True, exist_ok=True)
    (tmp_path / "out" / first).write_bytes(b"of another run")
    before = tree(tmp_path / "out")
    for options, verbs in [([], {"would write": n - 1, "would skip": 1}),
                           (["--overwrite"], {"would write": n - 1, "would replace": 1})]:
        out, err = unpack(work, tmp_path / "out", "--dry-run", "-v", *options)
        assert tree(tmp_path / "out") == before
        assert sorted({line.rsplit(" ", 1)[0] for line in out.splitlines()}) == sorted(verbs)
        assert {verb: sum(line.startswith(verb + " ") for line in out.splitlines()) for verb in verbs} == verbs
        assert summary(err).startswith("dry run: ")
    # Without an output folder there at all, none is made either.
    unpack(work, tmp_path / "fresh", "--dry-run")
    assert not (tmp_path / "fresh").exists()
    # The real run with --overwrite does what its dry run said.
    _, planned = unpack(work, tmp_path / "out", "--dry-run", "--overwrite")
    _, done = unpack(work, tmp_path / "out", "--overwrite")
    assert summary(done) == f"{n} entries listed, {n - 1} written, 1 replaced, 0 not written (Name of an earlier entry), " + \
        summary(planned).rsplit(", ", 1)[1].replace(" to write", " written")
    assert planned.strip().endswith(f"bytes to write into {tmp_path / 'out'}/")


def test_overwrite_replaces_files_of_another_run_and_links_without_following_them(packed, tmp_path):
    work, n = packed
    unpack(work, tmp_path / "out")
    files = sorted(tree(work / "tree"))
    changed, linked = files[0], files[-1]
    (tmp_path / "out" / changed).write_bytes(b"changed since")
    (tmp_path / "outside").write_bytes(b"not to be written through")
    (tmp_path / "out" / linked).unlink()
    (tmp_path / "out" / linked).symlink_to(tmp_path / "outside")
    _, err = unpack(work, tmp_path / "out")  # without --overwrite both stay
    assert (tmp_path / "out" / changed).read_bytes() == b"changed since"
    assert (tmp_path / "out" / linked).is_symlink()
    _, err = unpack(work, tmp_path / "out", "--overwrite")
    assert summary(err).startswith(f"{n} entries listed, 0 written, {n} replaced, 0 not written")
    assert tree(tmp_path / "out") == tree(work / "tree")
    assert not (tmp_path / "out" / linked).is_symlink()
    assert (tmp_path / "outside").read_bytes() == b"not to be written through"
    assert not [p for p in (tmp_path / "out").rglob(".mvdat-*")]


def test_overwrite_of_a_folder_at_a_target_is_the_create_error(packed, tmp_path):
    work, _ = packed
    target = sorted(tree(work / "tree"))[0]
    (tmp_path / "out" / target).mkdir(parents=True)
    _, err = unpack(work, tmp_path / "out", "--overwrite", status=1)
    assert err.splitlines()[0].startswith(f'mvdat: {work}/real.dat: Cannot create file "{tmp_path}/out/{target}".')


@pytest.mark.parametrize("options, error", [
    (["-q", "-v"], "mvdat: options -q/--quiet and -v/--verbose exclude each other"),
    (["--dry-run=yes"], "mvdat: option --dry-run takes no value"),
    (["-o"], "mvdat: option -o/--output needs a value (DIR)"),
])
def test_unpack_usage_errors(options, error):
    _, err = run("unpack", "x.dat", *options, check_status=2)
    assert err.splitlines()[0] == error
