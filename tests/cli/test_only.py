"""--only: the glob patterns that pick entries by Name, on an archive packed from a real tree and on
the sample; a pattern that matches nothing is named and fails the run.
"""

from __future__ import annotations

import re

import pytest

import mvref
from cli_harness import disk_tree, files_of, model_unpack, run, summary


def names_listed(real_tree, *options) -> list[bytes]:
    done = run("list", real_tree.archive, *real_tree.names_args, *options)
    return sorted(line.split(b"\t")[0] for line in done.stdout.splitlines())


def test_the_real_tree_is_listed_whole(real_tree):
    listed = names_listed(real_tree)
    assert listed
    assert listed == sorted(real_tree.names_in_list())


# Pattern, and the regular expression (no letter case) that picks the same Names.
PATTERNS = [
    ("*.mo", rb"\.mo$"),
    ("*.MO", rb"\.mo$"),
    ("locale/*/LC_MESSAGES/*.mo", rb"^locale\\[^\\]*\\LC_MESSAGES\\[^\\]*\.mo$"),
    ("locale/**.mo", rb"^locale\\.*\.mo$"),
    ("**/LC_MESSAGES/[a-c]*", rb"\\LC_MESSAGES\\[a-c][^\\]*$"),
    ("[!a-m]*", rb"(^|\\)[^\\a-m][^\\]*$"),
    ("{locale,doc}/[a-f]*/**", rb"^(locale|doc)\\[a-f][^\\]*\\"),
    ("*.{mo,gz}", rb"\.(mo|gz)$"),
]


@pytest.mark.parametrize("pattern, regex", PATTERNS, ids=[p for p, _ in PATTERNS])
def test_list_only_picks_the_names_the_pattern_matches(real_tree, pattern, regex):
    index = real_tree.index()
    every = mvref.listing(real_tree.archive.read_bytes(), index).splitlines()
    want = sorted(line.split(b"\t")[0] for line in every if re.search(regex, line.split(b"\t")[0], re.I))
    assert want, "the pattern matches some entry of the tree"
    assert names_listed(real_tree, "--only", pattern) == want


def test_a_pattern_that_matches_nothing_is_named_and_the_others_still_take_theirs(real_tree):
    done = run("list", real_tree.archive, *real_tree.names_args, "--only", "*.mo", "--only", "locale/*.mo")
    assert done.returncode == 1
    assert done.stderr.decode() == 'mvdat: --only "locale/*.mo" matched no entry.\n'
    catalogues = [n for n in real_tree.names_in_list() if n.lower().endswith(b".mo")]
    assert len(done.stdout.splitlines()) == len(catalogues)


def test_a_pattern_may_match_in_any_one_archive_of_the_run(real_tree, shared_sample, tmp_path):
    (tmp_path / "both.list").write_bytes(real_tree.names.read_bytes() + shared_sample.names.read_bytes())
    done = run("unpack", real_tree.archive, shared_sample.archive, "--names", tmp_path / "both.list",
               "-o", tmp_path / "two", "--only", "*.mo", "--only", "textures/**")
    assert done.returncode == 0, done.stderr
    written = files_of(disk_tree(tmp_path / "two"))
    catalogues = [n for n in real_tree.names_in_list() if n.lower().endswith(b".mo")]
    textures = {p: data for p, data in files_of(model_unpack(shared_sample.archive, shared_sample.index()).tree).items()
                if p[0].lower() == b"textures"}
    assert textures
    assert sum(p[-1].lower().endswith(b".mo") for p in written) == len(catalogues)
    assert {p: data for p, data in written.items() if p[0].lower() == b"textures"} == textures


def test_unpack_only_writes_the_matching_entries_into_the_folder_asked_for(sample, tmp_path):
    model = files_of(model_unpack(sample.archive, sample.index()).tree)
    music = {p: data for p, data in model.items() if p[0].lower() == b"sounds" and p[-1].lower().endswith(b".ogg")}
    assert music
    done = run("unpack", sample.archive, *sample.names_args, "-o", tmp_path / "only",
               "--only", "sounds/**.OGG", "--only", "*.none")
    assert done.returncode == 1
    assert done.stderr.decode().splitlines() == [
        summary(len(music), len(music), 0, 0, sum(map(len, music.values())), into=tmp_path / "only"),
        'mvdat: --only "*.none" matched no entry.']
    assert files_of(disk_tree(tmp_path / "only")) == music
    assert not (sample.folder / "sample").exists()
