"""`mvdat list` and `mvdat unpack` against the reference model, on archives and name lists made
here: a table of cases for the rules that matter, then seeded random ones. Each case runs in a
folder of its own; the listing, the whole folder afterwards (byte for byte, nothing extra), the
exit status and the words on stderr must be what the model says.

    test_unpack_differential.py --mvdat PATH [--seed N] [--cases N]
"""

from __future__ import annotations

import argparse
import errno
import os
import random
import re
import subprocess
import sys
import tempfile
import unittest
from dataclasses import dataclass, field, replace
from pathlib import Path

sys.dont_write_bytecode = True  # no cache beside the sources
sys.path.insert(0, str(Path(__file__).resolve().parent))
import mvref  # noqa: E402
from mvref import DIR, HASH_START, gethash  # noqa: E402

ARGS = argparse.Namespace(mvdat=None, seed=20261222, cases=200)
RUN_TIMEOUT_S = 60
SUMMARY = re.compile(rb"^(\d+) entries listed, (\d+) written, (\d+) skipped as existing, "
                     rb"(\d+) not written \(Name of an earlier entry\), (\d+) bytes written(?: into .*/)?$")
# What the system can say after a create error, as the messages trim it.
SYSTEM_TEXTS = {os.strerror(e).rstrip(" .").encode() for e in errno.errorcode}


def h6(name: bytes) -> int:
    return gethash(6, name)


# ---------------------------------------------------------------------------------------------
# A case: a name list, one or more archives, what the folder holds before, how mvdat is called

@dataclass
class Case:
    lines: list[bytes]
    entries: list[tuple[int, int, int]]  # (name hash, absolute offset, size)
    tail: bytes = b""  # the bytes after the table
    breaks: list[bytes] | None = None  # one per line; CR LF when None
    final_break: bool = True
    list_bytes: bytes | None = None  # the list file as it stands, when the lines cannot say it
    archive_bytes: bytes | None = None  # the archive as it stands, when the table cannot say it
    archive_path: str = "in/data.dat"
    to_dir: bool = True  # -o OUT; else the folder beside the archive
    existing: dict = field(default_factory=dict)  # path below the case folder -> bytes or DIR
    note: str = ""

    def list_data(self) -> bytes:
        if self.list_bytes is not None:
            return self.list_bytes
        breaks = self.breaks or [b"\r\n"] * len(self.lines)
        out = b""
        for i, line in enumerate(self.lines):
            last = i == len(self.lines) - 1
            out += line + (breaks[i] if not last or self.final_break else b"")
        return out

    def archive(self) -> bytes:
        if self.archive_bytes is not None:
            return self.archive_bytes
        return mvref.build_archive(self.entries, self.tail)


def split(path: str) -> tuple:
    return tuple(os.fsencode(p) for p in path.split("/"))


@dataclass
class Outcome:
    listing: bytes | None  # None when the archive is rejected
    result: mvref.UnpackResult
    tree: dict


def model(case: Case, base: bytes, before: dict) -> Outcome:
    """What the case folder `base` holds after the run, given what it held before."""
    index = mvref.NameIndex.from_file_bytes(case.list_data())
    archive = case.archive()
    try:
        listing = mvref.listing(archive, index)
    except mvref.InvalidArchive:
        listing = None
    if case.to_dir:
        root = (b"out",)
    else:
        where = split(case.archive_path)
        root = where[:-1] + (os.fsencode(mvref.output_root_name(os.fsdecode(where[-1]))),)
    tree = dict(before)
    result = mvref.unpack(archive, index, root, tree, base)
    return Outcome(listing, result, tree)


def lay_out(folder: Path, case: Case) -> None:
    for path, content in [(case.archive_path, case.archive()), ("in/names.list", case.list_data())] \
            + list(case.existing.items()):
        target = folder / path
        if content is DIR:
            target.mkdir(parents=True, exist_ok=True)
        else:
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(content)


def read_tree(folder: Path) -> dict:
    tree: dict = {}
    top = os.fsencode(folder)
    for dirpath, dirnames, filenames in os.walk(top):
        rel = tuple(os.path.relpath(dirpath, top).split(b"/")) if dirpath != top else ()
        for d in dirnames:
            tree[rel + (d,)] = DIR
        for f in filenames:
            with open(os.path.join(dirpath, f), "rb") as fh:
                tree[rel + (f,)] = fh.read()
    return tree


def mvdat(*args) -> subprocess.CompletedProcess:
    return subprocess.run([ARGS.mvdat, *args], capture_output=True, timeout=RUN_TIMEOUT_S,
                          stdin=subprocess.DEVNULL)


# ---------------------------------------------------------------------------------------------
# Judging a run

def expected_error_line(error, archive: str) -> bytes | None:
    """An error of a run over one archive: "mvdat: ARCHIVE: " and the error box's text."""
    if error is None:
        return None
    prefix = b"mvdat: " + os.fsencode(archive) + b": "
    if isinstance(error, mvref.CreateError):
        return prefix + b'Cannot create file "' + error.path + b'". '
    return prefix + mvref.shown_text(error).encode()


def expected_hints(list_data: bytes, path: str) -> list[bytes]:
    """The hints on stderr about a name list that will likely match little."""
    text = list_data.split(b"\0", 1)[0]
    shown = os.fsencode(path)
    hints = []
    if b"/" in text and b"\\" not in text:
        hints.append(b'mvdat: hint: ' + shown + b': its lines have "/" between folders and none has "\\"; Names have "\\" '
                     b'between folders, so a line with "/" names no entry')
    if text.startswith(b"\xEF\xBB\xBF"):
        hints.append(b"mvdat: hint: " + shown + b": its first line starts with a UTF-8 byte-order mark, which stays part "
                     b"of that line's Name")
    not_utf8 = [line for line in mvref.split_lines(list_data) if not is_utf8(line)]
    if not_utf8:
        hints.append(b'mvdat: hint: %d %s bytes that are no UTF-8 (the first: "%s"), which file names get as they are; '
                     b"--name-encoding CP, the code page they are written in (cp1252, cp932, ...), makes them UTF-8"
                     % (len(not_utf8), b"line of the name list holds" if len(not_utf8) == 1 else
                        b"lines of the name list hold", not_utf8[0]))
    return hints


def is_utf8(line: bytes) -> bool:
    try:
        line.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


def expected_shared_name_hint(result: mvref.UnpackResult, archive: str) -> list[bytes]:
    """The hint before the summary of an unpack with entries that an earlier entry's Name kept
    from being written."""
    n = result.shared_name
    if n == 0:
        return []
    one = n == 1
    return [b"mvdat: hint: %d %s not written as an earlier entry has %s Name or path: no file holds %s data, and "
            b"an entry whose hash an earlier one has is reached by no Name; \"mvdat list -l %s\" shows every entry "
            b"with its hash and offset" % (n, b"entry was" if one else b"entries were", b"its" if one else b"their",
                                           b"its" if one else b"their", os.fsencode(archive))]


def error_disagreement(error, archive: str, lines: list[bytes]) -> str | None:
    want = expected_error_line(error, archive)
    if want is None:
        return None if not lines else "stderr has %r where the model has no error" % lines
    if len(lines) != 1:
        return "stderr has %r, the model %r" % (lines, want)
    line = lines[0]
    if isinstance(error, mvref.CreateError):
        reason = line[len(want):]
        if not line.startswith(want) or not reason.endswith(b".") or reason[:-1] not in SYSTEM_TEXTS:
            return "stderr has %r, the model %r + the system's reason (%s) + \".\"" % (line, want, error.reason)
        return None
    return None if line == want else "stderr has %r, the model %r" % (line, want)


def summary_disagreement(result: mvref.UnpackResult, summaries: list[tuple[int, ...]]) -> str | None:
    want = (result.listed, result.written, result.skipped, result.shared_name, result.bytes_written)
    if not summaries:
        return "no summary line" if result.error is None else None
    if summaries != [want]:
        return "summary %r, the model (listed, written, skipped, shared Name, bytes) %r" % (summaries, want)
    return None


def tree_disagreement(want: dict, got: dict) -> str | None:
    problems = []
    for path in sorted(set(want) | set(got)):
        shown = b"/".join(path).decode(errors="backslashreplace")
        if path not in got:
            problems.append("missing %s%s" % (shown, "/" if want[path] is DIR else " (%d bytes)" % len(want[path])))
        elif path not in want:
            problems.append("extra %s%s" % (shown, "/" if got[path] is DIR else " (%d bytes)" % len(got[path])))
        elif want[path] != got[path]:
            kind = lambda c: "a folder" if c is DIR else "%d bytes %r" % (len(c), c[:16])
            problems.append("%s holds %s, the model %s" % (shown, kind(got[path]), kind(want[path])))
    return "; ".join(problems[:6]) if problems else None


def disagreements(case: Case) -> list[str]:
    """Runs the case in a fresh folder: every way in which mvdat differs from the model."""
    with tempfile.TemporaryDirectory(prefix="mvref-") as tmp:
        folder = Path(os.path.realpath(tmp))
        base = os.fsencode(folder)
        lay_out(folder, case)
        want = model(case, base, read_tree(folder))
        archive = str(folder / case.archive_path)
        names = str(folder / "in/names.list")
        found = []

        hints = expected_hints(case.list_data(), names)
        listed = mvdat("list", archive, "--names", names)
        if listed.stderr.splitlines()[:len(hints)] != hints:
            found.append("list: stderr %r, the model's hints first %r" % (listed.stderr[:300], hints))
        listed.stderr = b"".join(line + b"\n" for line in listed.stderr.splitlines()[len(hints):])
        if want.listing is None:
            invalid = b"mvdat: " + os.fsencode(archive) + b": Invalid DAT archive!"
            if listed.returncode != 1 or listed.stdout or listed.stderr.splitlines() != [invalid]:
                found.append("list: exit %d, stdout %r, stderr %r; the model: exit 1, \"Invalid DAT archive!\""
                             % (listed.returncode, listed.stdout[:80], listed.stderr[:200]))
        elif (listed.returncode, listed.stdout, listed.stderr) != (0, want.listing, b""):
            found.append("list: exit %d, stderr %r, listing %s" % (
                listed.returncode, listed.stderr[:200],
                "as the model" if listed.stdout == want.listing else first_line_difference(want.listing, listed.stdout)))

        out = ["-o", str(folder / "out")] if case.to_dir else []
        ran = mvdat("unpack", archive, "--names", names, *out)
        status = 0 if want.result.error is None else 1
        if ran.returncode != status:
            found.append("unpack: exit %d, the model %d" % (ran.returncode, status))
        lines = ran.stderr.splitlines()
        if lines[:len(hints)] != hints:
            found.append("unpack: stderr %r, the model's hints first %r" % (lines[:3], hints))
        lines = lines[len(hints):]
        summaries = [tuple(int(x) for x in m.groups()) for m in map(SUMMARY.match, lines) if m]
        others = [line for line in lines if not SUMMARY.match(line)]
        shared_hint = expected_shared_name_hint(want.result, archive)
        if others[len(others) - len(shared_hint):] != shared_hint:
            found.append("unpack: stderr %r, the model's hint last %r" % (others[-2:], shared_hint))
        others = others[:len(others) - len(shared_hint)]
        for problem in (error_disagreement(want.result.error, archive, others),
                        summary_disagreement(want.result, summaries),
                        tree_disagreement(want.tree, read_tree(folder))):
            if problem:
                found.append("unpack: " + problem)
        return found


def first_line_difference(want: bytes, got: bytes) -> str:
    w, g = want.splitlines(), got.splitlines()
    for i in range(max(len(w), len(g))):
        a = w[i] if i < len(w) else None
        b = g[i] if i < len(g) else None
        if a != b:
            return "line %d is %r, the model's %r" % (i + 1, b, a)
    return "differs"


def shrink(case: Case) -> Case:
    """Drops entries and then lines while mvdat still disagrees: the smallest case to show."""
    def try_dropping(attr: str, current: Case) -> Case:
        i = 0
        while i < len(getattr(current, attr)):
            items = getattr(current, attr)
            smaller = replace(current, **{attr: items[:i] + items[i + 1:]})
            if attr == "lines" and current.breaks:
                smaller.breaks = current.breaks[:i] + current.breaks[i + 1:]
            if disagreements(smaller):
                current = smaller
            else:
                i += 1
        return current
    if case.archive_bytes is None:
        case = try_dropping("entries", case)
    if case.list_bytes is None:
        case = try_dropping("lines", case)
    return case


def describe(case: Case) -> str:
    return ("lines %r (breaks %r, final break %s)\n  entries %r\n  tail %d bytes, archive %s%s%s"
            % (case.lines, case.breaks, case.final_break,
               [(mvref.hash_text(h), o, s) for h, o, s in case.entries], len(case.tail),
               case.archive_path, "" if case.to_dir else " (no -o)",
               (", existing %r" % case.existing) if case.existing else ""))


# ---------------------------------------------------------------------------------------------
# Cases for the rules that matter

TAIL = bytes(range(256)) * 4

TABLE = [
    Case([b"abc", b"x(ps2)", b"x", b"end"], [], note="no entry: nothing is made, not even the folder"),
    Case([b"abc", b"x(ps2)", b"x", b"end"],
         [(h6(b"x"), 40, 3), (h6(b"end"), 0, 40), (h6(b"abc"), 43, 0), (0xDEADBEEF, 40, 10)],
         TAIL, final_break=False,
         note="the last line resolves; x finds the earlier x(ps2); a range covers the table"),
    Case([b"Data\\A.bin", b"DATA\\a.bin", b"data\\a.bin"],
         [(h6(b"data\\a.bin"), 28, 5), (h6(b"DATA\\a.bin"), 33, 5)], TAIL,
         note="names that hash alike: the first line names both, the first entry writes"),
    Case([b"a", b"b", b"c", b"d"], [(h6(b"a"), 52, 1), (h6(b"b"), 53, 2), (h6(b"c"), 55, 3), (h6(b"d"), 58, 4)],
         TAIL, breaks=[b"\n", b"\r", b"\r\n", b"\n\r"], note="LF, CR, CR LF, LF CR breaks"),
    Case([], [(h6(b"a"), 16, 1), (HASH_START, 16, 1)], TAIL, list_bytes=b"a\n\rb",
         note="LF CR is two breaks: the empty line between has the empty name's hash"),
    Case([], [(h6(b"b"), 28, 2), (h6(b"c"), 30, 1)], TAIL, list_bytes=b"a\r\nb\0c\r\nd",
         note="the list ends at a zero byte: c is unknown"),
    Case([], [(h6(b"\xef\xbb\xbfabc"), 16, 3), (h6(b"abc"), 16, 3)], TAIL, list_bytes=b"\xef\xbb\xbfabc\r\nx",
         note="a byte-order mark stays part of the first line"),
    Case([b"zero"], [(0, 40, 4), (0, 44, 0), (0xFFFFFFFF, 48, 2)], TAIL,
         note="hash 0 and hash FFFFFFFF unknown, upper-case; a repeated hash is skipped"),
    Case([b"e"], [(h6(b"e"), 0xFFFFFFF0, 0), (h6(b"f"), 0x80000000, 0)], TAIL,
         note="size 0 reads nothing, whatever the offset"),
    Case([b"p\\q.bin", b"r.bin"], [(h6(b"p\\q.bin"), 28, 100), (h6(b"r.bin"), 28, 100)], TAIL,
         note="two entries with the same range give two equal files"),
    Case([b"..\\..\\up.bin", b"C:\\drive.bin", b"d:rel.bin", b"\\lead.bin", b"/slash/x.bin",
          b"a/b\\c.bin", b"a\\.\\..\\\\d.bin", b"Z:/../e.bin"],
         [(h6(n), 100, 3) for n in (b"..\\..\\up.bin", b"C:\\drive.bin", b"d:rel.bin", b"\\lead.bin",
                                    b"/slash/x.bin", b"a/b\\c.bin", b"a\\.\\..\\\\d.bin", b"Z:/../e.bin")],
         TAIL, note="every Name stays inside the output folder; the listing shows it as listed"),
    Case([b"a\\x.bin", b"..\\a\\x.bin"], [(h6(b"a\\x.bin"), 28, 2), (h6(b"..\\a\\x.bin"), 30, 2)], TAIL,
         note="two Names that come to one path: the first writes, the second is skipped"),
    Case([b"dir\\f.bin", b"dir\\f.bin\\g.bin"], [(h6(b"dir\\f.bin"), 28, 2), (h6(b"dir\\f.bin\\g.bin"), 30, 2)],
         TAIL, note="a file where a folder goes: the create error ends the run"),
    Case([b"dir\\f.bin\\g.bin", b"dir\\f.bin"], [(h6(b"dir\\f.bin\\g.bin"), 28, 2), (h6(b"dir\\f.bin"), 30, 2)],
         TAIL, note="a folder where a file goes: the create error ends the run"),
    Case([b"ok.bin", b"", b"x"], [(h6(b"ok.bin"), 40, 1), (HASH_START, 40, 1), (h6(b"x"), 40, 1)], TAIL,
         note="an empty line resolves to an empty Name: no file part, the create error"),
    Case([b"dir\\"], [(h6(b"dir\\"), 16, 1)], TAIL, note="a Name ending in \\ has no file part"),
    Case([b"dir\\.."], [(h6(b"dir\\.."), 16, 1)], TAIL, note="a file part of .. counts as none"),
    Case([b"C:"], [(h6(b"C:"), 16, 1)], TAIL, note="a bare drive has no file part"),
    Case([b"a.bin", b"b.bin"], [(h6(b"a.bin"), 28, 4), (h6(b"b.bin"), 28 + len(TAIL) - 3, 10)], TAIL,
         note="a range past the end: Stream read error, no file for it, the earlier one complete"),
    Case([b"a.bin"], [(h6(b"a.bin"), 0xFFFFFFFF, 2)], TAIL,
         note="offset + size past 2^32 is past the end, not a wrapped small range"),
    Case([b"a.bin"], [(h6(b"a.bin"), 0x80000000, 1)], TAIL, note="an offset past 2 GiB is a positive position"),
    Case([b"a.bin"], [(h6(b"a.bin"), 16, 1), (h6(b"a.bin"), 0xFFFFFF00, 0xFF)], TAIL,
         note="a range past the end is not read when its file exists already"),
    Case([b"a.bin"], [(h6(b"a.bin"), 16, 200)], TAIL[:20], existing={"out/a.bin": b"kept"},
         note="a file there before the run is left as it was"),
    Case([b"a.bin"], [(h6(b"a.bin"), 16, 1)], TAIL, existing={"out/a.bin": DIR},
         note="a folder at the target path: the create error"),
    Case([b"a.bin"], [(h6(b"a.bin"), 16, 1)], TAIL, existing={"out": b"a file"},
         note="a file where the output folder goes: the create error"),
    Case([b"a.bin"], [(h6(b"a.bin"), 10 ** 6, 1)], TAIL, existing={"out/a.bin": DIR},
         note="a folder at the target and a range past the end: the create error comes first"),
    Case([b"a.bin"], [(h6(b"a.bin"), 16, 1)], TAIL, archive_path="in/data.dat", to_dir=False,
         note="no -o: the folder beside the archive, named after it less its extension"),
    Case([b"a.bin"], [(h6(b"a.bin"), 16, 1)], TAIL, archive_path="in/new.set/data.dat", to_dir=False,
         note="a . in a folder of the archive's path does not cut the output folder"),
    Case([b"a.bin"], [(h6(b"a.bin"), 16, 1)], TAIL, archive_path="in/DATA", to_dir=False,
         note="an archive without extension: DATA_unpacked"),
    Case([b"a.bin"], [(h6(b"a.bin"), 16, 1)], TAIL, archive_path="in/.dat", to_dir=False,
         note="nothing before the last .: .dat_unpacked"),
    Case([b"a.bin"], [(h6(b"a.bin"), 16, 1)], TAIL, archive_path="in/...dat", to_dir=False,
         note="only dots before the last .: ...dat_unpacked, never the parent folder"),
    Case([b"a.bin"], [(h6(b"a.bin"), 16, 1)], TAIL, archive_path="in/a.b.c", to_dir=False,
         note="only the last extension goes"),
    Case([b"a.bin"], [(0, 16, 0), (h6(b"a.bin"), 0, 16)], TAIL, archive_path="in/z.dat", to_dir=False,
         note="a first entry of hash 0 and size 0 goes under its own archive's folder"),
    # Archives the reader rejects.
    Case([b"a"], [], archive_bytes=b"", note="an empty file"),
    Case([b"a"], [], archive_bytes=b"\x01\x00\x00", note="a count cut short"),
    Case([b"a"], [], archive_bytes=mvref.build_archive([(h6(b"a"), 0, 0)] * 2)[:4 + 12 + 6],
         note="a table cut short"),
    Case([b"a"], [], archive_bytes=mvref.build_archive([], TAIL[:11], count=1), note="one record, 1 byte short"),
    Case([b"a"], [], archive_bytes=mvref.build_archive([], TAIL, count=1_048_576),
         note="a count of 1,048,576"),
    Case([b"a"], [], archive_bytes=mvref.build_archive([], TAIL, count=0x80000000), note="a count of 0x80000000"),
    Case([b"a"], [], archive_bytes=mvref.build_archive([], TAIL, count=0xFFFFFFFF),
         note="a count of 0xFFFFFFFF is too large, not -1"),
    Case([b"a"], [], archive_bytes=b"\x00\x00\x00\x00", note="4 zero bytes: a valid, empty archive"),
]


# ---------------------------------------------------------------------------------------------
# Random cases

FOLDERS = [b"Data", b"data", b"snd", b"Maps", b"gfx", b"ui", b"a b", b"\xe9t\xe9", b"x|y", b"Z"]
STEMS = [b"f", b"F", b"tex", b"\xc0\xff", b"sp ace", b"p|pe", b"t\tab"]
EXTS = [b"bin", b"txt", b"DAT", b"x"]
PREFIXES = [b"", b"", b"", b"", b"\\", b"/", b"C:\\", b"c:", b"..\\", b".\\", b"..\\..\\", b"Z:/", b"\\\\"]
SEPARATORS = [b"\\"] * 6 + [b"/", b"\\\\", b"\\.\\", b"\\..\\", b"/./"]
BREAKS = [b"\r\n", b"\r\n", b"\n", b"\r", b"\n\r"]
# Names that end a run: no file part, or a file where another Name wants a folder.
HOSTILE = [b"", b"dir\\", b"dir\\..", b"dir\\.", b"C:", b"\\", b"..", b"gfx", b"Data\\f1.bin\\deeper.txt",
           b" ", b"\x01\x1f\x7f\xff", b"ui\\", b"snd/"]


def random_name(rng: random.Random) -> bytes:
    depth = rng.choice([0, 1, 1, 2, 2, 3])
    parts = [rng.choice(FOLDERS) for _ in range(depth)]
    parts.append(b"%s%d.%s" % (rng.choice(STEMS), rng.randint(0, 9), rng.choice(EXTS)))
    name = rng.choice(PREFIXES) + parts[0]
    for part in parts[1:]:
        name += rng.choice(SEPARATORS) + part
    return name


def variant(rng: random.Random, name: bytes) -> bytes:
    """Another Name with the same hash: other letter case, a "." more, a suffix mode 6 drops."""
    choice = rng.randrange(3)
    if choice == 0:
        return name.swapcase()
    if choice == 1:
        cut = name.rfind(b"\\") + 1 + rng.randint(0, 1)
        return name[:cut] + b"." + name[cut:]
    return name + rng.choice([b"(ps2)", b"(GC)", b"(gc)(PS2)"])


def random_lines(rng: random.Random, hostile: bool) -> list[bytes]:
    lines: list[bytes] = []
    for _ in range(rng.randint(0, 25)):
        r = rng.random()
        if lines and r < 0.15:
            lines.append(rng.choice(lines))
        elif lines and r < 0.35:
            lines.append(variant(rng, rng.choice(lines)))
        elif hostile and r < 0.41:
            lines.append(rng.choice(HOSTILE))
        else:
            lines.append(random_name(rng))
    return lines


def random_range(rng: random.Random, header: int, length: int, earlier: list[tuple[int, int, int]]):
    r = rng.random()
    if earlier and r < 0.15:
        _, offset, size = rng.choice(earlier)
        return offset, size
    if earlier and r < 0.3:
        _, o, s = rng.choice(earlier)
        offset = min(o + rng.randint(0, max(s, 0)), length)
        return offset, rng.randint(0, length - offset)
    if r < 0.4:
        return 0, rng.randint(header, length)  # covers the header and the table
    if r < 0.5:
        return rng.getrandbits(32), 0
    offset = rng.randint(header, length)
    return offset, rng.randint(0, min(length - offset, 300))


def past_the_end(rng: random.Random, length: int) -> tuple[int, int]:
    return rng.choice([(length - 1, 2), (length, 1), (rng.randint(0, length), length + 1),
                       (0xFFFFFFFF, 2), (0x80000000, 1), (rng.getrandbits(32) | 1 << 31, rng.getrandbits(32) | 1)])


def random_case(rng: random.Random, family: str) -> Case:
    hostile = family == "hostile"
    lines = random_lines(rng, hostile)
    candidates = lines + [random_name(rng) for _ in range(3)]  # some never listed
    n = rng.randint(0, 30)
    tail = rng.randbytes(rng.randint(0, 1500))
    header = 4 + 12 * n
    length = header + len(tail)
    entries: list[tuple[int, int, int]] = []
    for _ in range(n):
        r = rng.random()
        if entries and r < 0.12:
            h = rng.choice(entries)[0]
        elif r < 0.2:
            h = 0
        elif hostile and r < 0.23:
            h = HASH_START
        elif r < 0.35:
            h = rng.getrandbits(32)
        else:
            h = h6(rng.choice(candidates))
        entries.append((h,) + random_range(rng, header, length, entries))
    if family == "past-end" and entries:
        i = rng.randrange(n)
        entries[i] = (entries[i][0],) + past_the_end(rng, length)
    breaks = [rng.choice(BREAKS) for _ in lines]
    case = Case(lines, entries, tail, breaks, final_break=rng.random() < 0.7, note=family)
    if rng.random() < 0.15 and lines:  # a zero byte ends the list early, maybe inside a line
        data = case.list_data()
        case.list_bytes = data[:rng.randint(0, len(data))] + b"\0" + data
    return case


class UnpackAgainstModel(unittest.TestCase):
    def check(self, case: Case, label: str) -> None:
        found = disagreements(case)
        if found:
            small = shrink(case) if len(case.lines) + len(case.entries) <= 200 else case
            self.fail("%s (%s): %s\nsmallest case: %s\n  differs: %s"
                      % (label, case.note, "; ".join(found), describe(small), "; ".join(disagreements(small))))

    def test_table(self):
        for i, case in enumerate(TABLE):
            with self.subTest(case=i, note=case.note):
                self.check(case, "table case %d" % i)

    def test_random(self):
        rng = random.Random(ARGS.seed)
        for i in range(ARGS.cases):
            family = ("clean", "hostile", "past-end")[i % 3]
            case = random_case(rng, family)
            with self.subTest(case=i, family=family):
                self.check(case, "random case %d of seed %d" % (i, ARGS.seed))

    def test_large_list_earliest_line_wins(self):
        # Long runs of lines with one hash, in shuffled order: the earliest line names them all.
        rng = random.Random(ARGS.seed)
        lines = []
        for k in range(6000):
            name = b"dir%d\\file%d.bin" % (k % 250 % 7, k % 250)
            lines.append(variant(rng, name) if rng.random() < 0.5 else name)
        rng.shuffle(lines)
        hashes = sorted({h6(line) for line in lines}) + [rng.getrandbits(32) for _ in range(50)]
        rng.shuffle(hashes)
        case = Case(lines, [(h, 0, 0) for h in hashes], breaks=[rng.choice(BREAKS[:4]) for _ in lines])
        self.check(case, "a list of 6,000 lines")

    def test_largest_count(self):
        # 1,048,575 records of hash 0 at offset 0, size 0: accepted; the first makes an empty
        # file, the others find it.
        case = Case([b"a"], [], archive_bytes=mvref.build_archive([(0, 0, 0)] * mvref.MAX_ENTRIES))
        self.check(case, "a count of 1,048,575")


class UnpackRuns(unittest.TestCase):
    """What a run leaves for the next one, and what happens without the files it is given."""

    def test_second_run_writes_nothing(self):
        case = TABLE[1]
        with tempfile.TemporaryDirectory(prefix="mvref-") as tmp:
            folder = Path(os.path.realpath(tmp))
            lay_out(folder, case)
            want = model(case, os.fsencode(folder), read_tree(folder))
            args = ["unpack", str(folder / case.archive_path), "--names", str(folder / "in/names.list"),
                    "-o", str(folder / "out")]
            first = mvdat(*args)
            self.assertEqual(first.returncode, 0, first.stderr)
            again = model(case, os.fsencode(folder), read_tree(folder)).result
            second = mvdat(*args)
            self.assertEqual(second.returncode, 0, second.stderr)
            self.assertEqual(again.written, 0)
            self.assertEqual(again.skipped + again.shared_name, len(case.entries))
            self.assertEqual(second.stderr.splitlines(), [
                b"%d entries listed, 0 written, %d skipped as existing, %d not written (Name of an earlier entry), "
                b"0 bytes written into %s/" % (again.listed, again.skipped, again.shared_name,
                                               os.fsencode(folder / "out"))])
            self.assertIsNone(tree_disagreement(want.tree, read_tree(folder)))

    def test_each_archive_into_its_own_folder(self):
        # The second archive starts with entries of hash 0 and size 0: they still go under
        # its own folder, not the first archive's.
        first = mvref.build_archive([(h6(b"a.bin"), 0, 4)])
        second = mvref.build_archive([(0, 0, 0), (h6(b"b.bin"), 8, 0), (h6(b"a.bin"), 4, 12)])
        with tempfile.TemporaryDirectory(prefix="mvref-") as tmp:
            folder = Path(os.path.realpath(tmp))
            (folder / "one.dat").write_bytes(first)
            (folder / "two.dat").write_bytes(second)
            (folder / "names.list").write_bytes(b"a.bin\r\nb.bin\r\n")
            ran = mvdat("unpack", str(folder / "one.dat"), str(folder / "two.dat"),
                        "--names", str(folder / "names.list"))
            self.assertEqual(ran.returncode, 0, ran.stderr)
            got = {b"/".join(k): v for k, v in read_tree(folder).items()}
            self.assertEqual(got, {
                b"one.dat": first, b"two.dat": second, b"names.list": b"a.bin\r\nb.bin\r\n",
                b"one": DIR, b"one/a.bin": first[:4],
                b"two": DIR, b"two/__Unknown": DIR, b"two/__Unknown/00000000": b"",
                b"two/b.bin": b"", b"two/a.bin": second[4:16]})

    def test_missing_files(self):
        with tempfile.TemporaryDirectory(prefix="mvref-") as tmp:
            folder = Path(os.path.realpath(tmp))
            (folder / "names.list").write_bytes(b"a\r\n")
            (folder / "data.dat").write_bytes(mvref.build_archive([(h6(b"a"), 0, 4)]))
            missing = str(folder / "missing")
            table = [
                (["list", missing, "--names", str(folder / "names.list")], missing),
                (["unpack", missing, "--names", str(folder / "names.list"), "-o", str(folder / "out")], missing),
                (["list", str(folder / "data.dat"), "--names", missing], missing),
                (["unpack", str(folder / "data.dat"), "--names", missing, "-o", str(folder / "out")], missing),
            ]
            for args, path in table:
                with self.subTest(args=args[0], missing=args.index(path)):
                    ran = mvdat(*args)
                    self.assertEqual(ran.returncode, 1)
                    self.assertEqual(ran.stdout, b"")
                    errors = [l for l in ran.stderr.splitlines() if not SUMMARY.match(l)]
                    # An archive's error names the archive after mvdat's prefix; the name list's does not.
                    shown = b'Cannot open file "%s". No such file or directory.' % path.encode()
                    shown = b"mvdat: %s: %s" % (missing.encode(), shown) if args[1] == missing else b"mvdat: " + shown
                    self.assertEqual(errors, [shown])
                    self.assertFalse((folder / "out").exists(), "nothing is written")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mvdat", required=True)
    parser.add_argument("--seed", type=int, default=ARGS.seed)
    parser.add_argument("--cases", type=int, default=ARGS.cases)
    known, rest = parser.parse_known_args()
    vars(ARGS).update(vars(known))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
