"""An independent model of the Morvane DAT unpacker, used to check the real programs.

It is written for clarity, not speed: the name hash in every mode, the name list's line rules,
lookup, the archive reader, and what `mvdat list` prints and `mvdat unpack` leaves on a Linux
disk (files, folders, the error that ends the run).
"""

from __future__ import annotations

import re
import struct
from dataclasses import dataclass

MASK = 0xFFFFFFFF
HASH_START = 0x71E315B1
MAX_ENTRIES = 1_048_575
SKIPPED_BYTES = (0x2E, 0x5C)  # "." and "\"

MSG_INVALID = "Invalid DAT archive!"
MSG_READ = "Stream read error"


# ---------------------------------------------------------------------------------------------
# Name hash

def char_value(b: int) -> int:
    """The 6-bit value that a hashed byte adds; every byte above "Z" loses 0x20 first."""
    if b > 0x5A:
        b -= 0x20
    return (b - 0x20) % 64


def _rem(x: int, d: int) -> int:
    # A remainder by zero (modes 25 and 1145324613) is the dividend itself, so no mode traps.
    return x if d == 0 else x % d


def _values(name: bytes) -> list[int]:
    return [char_value(b) for b in name if b not in SKIPPED_BYTES]


def hash_rotating(name: bytes) -> int:
    h, p = 0, 0
    for v in _values(name):
        s = (h % 4) + p
        h = (h + (v << s)) & MASK
        h = (h >> 1) | ((h & 1) << 31)
        p += 6
        if p > 24:
            p = 0
    return h


def _ends_with_suffix(name: bytes, n: int, pattern: list[bytes]) -> bool:
    """pattern holds, per byte, the raw bytes that match there (letters in both cases)."""
    k = len(pattern)
    return n >= k and all(name[n - k + i] in pattern[i] for i in range(k))


_PS2 = [b"(", b"pP", b"sS", b"2", b")"]
_GC = [b"(", b"gG", b"cC", b")"]


def hash_mode6(name: bytes) -> int:
    n = len(name)
    if _ends_with_suffix(name, n, _PS2):
        n -= 5
    if _ends_with_suffix(name, n, _GC):
        n -= 4
    h = HASH_START
    for v in _values(name[:n]):
        t = (h + v * 0x20001) & MASK
        t ^= t >> 2
        h = (t * 31 + v) & MASK
    return h


def hash_mixing(mode: int, name: bytes) -> int:
    m = mode & MASK
    h = 0 if m == 1 else HASH_START
    d1 = (15 * m - 11) & MASK
    d2 = (25 - m) & MASK
    for v in _values(name):
        a = (h - v) & MASK
        k1 = _rem(a, d1)
        big_a = (a << (k1 & 31)) & MASK
        k2 = _rem((h + v) & MASK, d2)
        big_b = (v << (k2 & 31)) & MASK
        h = (h + (big_a ^ big_b) + m - 1) & MASK
    return h


def gethash(mode: int, name: bytes) -> int:
    """What mv_gethash(mode, name) returns; the name ends at its first zero byte."""
    zero = name.find(b"\0")
    if zero >= 0:
        name = name[:zero]
    mode &= MASK
    if mode in (0, 3):
        return hash_rotating(name)
    if mode == 6:
        return hash_mode6(name)
    return hash_mixing(mode, name)


def hash_text(h: int) -> str:
    return "%08X" % (h & MASK)


# ---------------------------------------------------------------------------------------------
# Name list and lookup

def split_lines(data: bytes) -> list[bytes]:
    """The name list's lines: text up to the first zero byte; CR LF, CR and LF each one break;
    a break at the very end adds no line; bytes kept as they stand."""
    zero = data.find(b"\0")
    if zero >= 0:
        data = data[:zero]
    lines: list[bytes] = []
    start = i = 0
    while i < len(data):
        c = data[i]
        if c in (0x0D, 0x0A):
            lines.append(data[start:i])
            i += 2 if data[i:i + 2] == b"\r\n" else 1
            start = i
        else:
            i += 1
    if start < len(data):
        lines.append(data[start:])
    return lines


def unknown_name(h: int) -> bytes:
    return b"__Unknown\\" + hash_text(h).encode()


class NameIndex:
    """Every line of the list is indexed; among lines of equal hash the earliest wins."""

    def __init__(self, lines: list[bytes]):
        self.lines = list(lines)
        self.first: dict[int, int] = {}
        for k, line in enumerate(self.lines):
            self.first.setdefault(gethash(6, line), k)

    @classmethod
    def from_file_bytes(cls, data: bytes) -> "NameIndex":
        return cls(split_lines(data))

    def status_text(self) -> str:
        return "Base Records: %d" % len(self.lines)

    def lookup(self, h: int) -> bytes:
        k = self.first.get(h & MASK)
        return unknown_name(h) if k is None else self.lines[k]


# ---------------------------------------------------------------------------------------------
# Archive

@dataclass(frozen=True)
class Entry:
    name_hash: int
    offset: int
    size: int


class InvalidArchive(Exception):
    pass


def read_archive(data: bytes) -> list[Entry]:
    """The entry table; an impossible count or a count or table cut short rejects the archive."""
    if len(data) < 4:
        raise InvalidArchive(MSG_INVALID)
    (count,) = struct.unpack_from("<I", data, 0)
    if count > MAX_ENTRIES or len(data) < 4 + 12 * count:
        raise InvalidArchive(MSG_INVALID)
    return [Entry(*fields) for fields in struct.iter_unpack("<III", data[4:4 + 12 * count])]


def build_archive(entries: list[tuple[int, int, int]], tail: bytes = b"", count: int | None = None) -> bytes:
    """Header, table and then `tail`; offsets in `entries` are absolute."""
    n = len(entries) if count is None else count
    table = b"".join(struct.pack("<III", h & MASK, o & MASK, s & MASK) for h, o, s in entries)
    return struct.pack("<I", n & MASK) + table + tail


def listing(archive: bytes, index: NameIndex) -> bytes:
    """`mvdat list`: NAME<TAB>OFFSET<TAB>SIZE per entry; raises InvalidArchive."""
    names: dict[int, bytes] = {}
    rows = []
    for e in read_archive(archive):
        if e.name_hash not in names:
            names[e.name_hash] = index.lookup(e.name_hash)
        rows.append(b"%s\t%08X\t%d\n" % (names[e.name_hash], e.offset, e.size))
    return b"".join(rows)


def shown_text(message: str) -> str:
    """The words an error box shows: a "." is added after a last character above "."."""
    if message and ord(message[-1]) > ord("."):
        return message + "."
    return message


# ---------------------------------------------------------------------------------------------
# Paths on Linux

def output_root_name(archive_file_name: str) -> str:
    """The folder an archive unpacks into, beside it: its name less the extension, or the
    whole name + "_unpacked" when there is nothing but dots before the last "." (a stem of
    "." or ".." would name the archive's own folder or its parent)."""
    dot = archive_file_name.rfind(".")
    if dot > 0 and archive_file_name[:dot].strip("."):
        return archive_file_name[:dot]
    return archive_file_name + "_unpacked"


_DRIVE = re.compile(rb"^[A-Za-z]:")
_SEPARATORS = re.compile(rb"[\\/]")


def confine(name: bytes) -> tuple[list[bytes], bytes]:
    """A Name as folders and a file part inside the output folder: a leading drive, "..", ".",
    empty components and a leading separator are dropped; a file part of "." or ".." is none."""
    parts = _SEPARATORS.split(_DRIVE.sub(b"", name, count=1))
    folders = [p for p in parts[:-1] if p not in (b"", b".", b"..")]
    file_part = parts[-1]
    if file_part in (b".", b".."):
        file_part = b""
    return folders, file_part


# ---------------------------------------------------------------------------------------------
# Unpack as a model of a file tree

DIR = None  # the value of a folder in a Tree; files map to their bytes
Tree = dict  # tuple of path components (bytes) -> bytes or DIR


@dataclass
class CreateError:
    """The create error 'Cannot create file "PATH". REASON': the reason is the system's, so
    only the path is modelled; `reason` names the situation for the test's own messages."""
    path: bytes
    reason: str


@dataclass
class UnpackResult:
    tree: Tree
    listed: int = 0
    written: int = 0
    skipped: int = 0      # a file stood at the target before the run
    shared_name: int = 0  # an earlier entry of the run had the same target
    bytes_written: int = 0
    error: str | CreateError | None = None  # a plain message, or a create error
    read: bool = False  # the header could be read: the summary names the output folder


def _ensure_folders(tree: Tree, path: tuple) -> None:
    # Outermost first; a file where a folder goes stops the walk, and the create shows it.
    for i in range(1, len(path) + 1):
        prefix = path[:i]
        if prefix in tree:
            if tree[prefix] is not DIR:
                return
        else:
            tree[prefix] = DIR


def unpack(archive: bytes, index: NameIndex, root: tuple, tree: Tree, base: bytes) -> UnpackResult:
    """Unpacks into the folder `root` (components below `base`, an absolute path) of `tree`,
    which is changed in place. Entries go in table order; the first to reach a path writes it."""
    result = UnpackResult(tree)
    try:
        entries = read_archive(archive)
    except InvalidArchive as e:
        result.error = str(e)
        return result
    result.read = True
    places: dict[int, tuple[list[bytes], bytes]] = {}  # by name hash: a million entries may share one
    taken: set[tuple] = set()  # the targets of the entries so far
    for e in entries:
        result.listed += 1
        if e.name_hash not in places:
            places[e.name_hash] = confine(index.lookup(e.name_hash))
        folders, file_part = places[e.name_hash]
        folder = root + tuple(folders)
        _ensure_folders(tree, folder)
        folder_text = b"/".join((base,) + folder) + b"/"
        if not file_part:
            result.error = CreateError(folder_text, "no file part")
            return result
        target = folder + (file_part,)
        earlier = target in taken
        taken.add(target)
        if target in tree:
            if tree[target] is not DIR:
                if earlier:
                    result.shared_name += 1
                else:
                    result.skipped += 1
                continue
            result.error = CreateError(folder_text + file_part, "a folder is there")
            return result
        if tree.get(folder, b"") is not DIR:
            result.error = CreateError(folder_text + file_part, "a file is where a folder goes")
            return result
        if e.size and e.offset + e.size > len(archive):
            result.error = MSG_READ
            return result
        tree[target] = archive[e.offset:e.offset + e.size]
        result.written += 1
        result.bytes_written += e.size
    return result
