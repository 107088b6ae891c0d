"""test_hostile.py: archives and name lists made to break the unpacker: impossible counts,
offsets beyond 2 GiB and 4 GiB (in sparse files), ranges past the end or over the table, the
largest table, and Names that try to leave the output folder.

Each gives its message or its confined path, never a write outside the output folder, never
a crash, never a hang (every run has a time bound).
"""
import os
import random
import unittest

import support
from support import first_line, le32, table, tree, unpack, write

GiB = 1 << 30
INVALID = "Invalid DAT archive!"
READ_ERROR = "Stream read error."


def sparse(path, size, pieces):
    """A file of size bytes that holds pieces {offset: bytes} and reads as zeros elsewhere."""
    with open(path, "wb") as f:
        f.truncate(size)
        for at, data in pieces.items():
            f.seek(at)
            f.write(data)


def unknown(h):
    return "__Unknown/%08X" % h


class Hostile(support.SandboxTest):
    def setUp(self):
        super().setUp()
        write(self.names, b"", 0o644)
        # Two levels down, so that a Name climbing out by ".." would land inside the sandbox.
        os.makedirs(self.box.path("a", "b"))
        self.out = self.box.path("a", "b", "out")

    def run_archive(self, expected_status, expected_message=None):
        before = support.listing(self.box.root, self.out)
        done = unpack(self.archive, self.names, self.out)
        self.assertEqual(done.returncode, expected_status, done.stderr)
        if expected_message is not None:
            self.assertEqual(first_line(done.stderr), support.archive_error(self.archive, expected_message))
        self.assert_nothing_outside(before, self.out)
        return done

    def test_impossible_counts_and_short_archives_are_rejected_with_nothing_made(self):
        cases = [
            ("empty file", b""),
            ("three bytes", b"\x01\x00\x00"),
            ("count 1,048,576", table([], 0x100000) + bytes(12 * 4)),
            ("count 2^31", table([], 0x80000000) + bytes(12)),
            ("count 2^32 - 1", table([], 0xFFFFFFFF) + bytes(12)),
            ("count larger than the file", table([(1, 0, 0)] * 999, 1000)),
            ("largest count, table cut short", table([], 0xFFFFF) + bytes(12 * 1000)),
        ]
        for case, archive in cases:
            with self.subTest(case):
                write(self.archive, archive)
                self.run_archive(1, INVALID)
                self.assertFalse(os.path.exists(self.out))

    def test_largest_table_of_empty_entries(self):
        write(self.archive, table([], 0xFFFFF) + bytes(12 * 0xFFFFF))
        done = self.run_archive(0)
        self.assertEqual(tree(self.out), {unknown(0): b""})
        # The summary is the last line, after the hint on the entries not written.
        self.assertEqual(done.stderr.decode().splitlines()[-1],
                         "1048575 entries listed, 1 written, 0 skipped as existing, "
                         "1048574 not written (Name of an earlier entry), 0 bytes written into %s/" % self.out)

    def test_offsets_beyond_2_and_4_gib(self):
        marker = bytes(range(48))
        # (case, archive size, {offset: bytes}, (offset, size), expected content or None for the read error)
        cases = [
            ("offset 2^31", 2 * GiB + 64, {2 * GiB: marker}, (2 * GiB, 16), marker[:16]),
            ("offset near 2^32", 4 * GiB, {4 * GiB - 16: marker[:16]}, (4 * GiB - 16, 16), marker[:16]),
            ("offset + size past 2^32", 4 * GiB + 32, {4 * GiB - 16: marker}, (4 * GiB - 16, 48), marker),
            ("offset + size past 2^32 and past the end", 4 * GiB + 16, {4 * GiB - 16: marker[:32]},
             (4 * GiB - 16, 48), None),
            ("last offset, size 0", 64, {}, (0xFFFFFFFF, 0), b""),
            ("largest size in a small file", 64, {}, (0, 0xFFFFFFFF), None),
        ]
        for n, (case, size, pieces, (offset, length), expected) in enumerate(cases):
            with self.subTest(case):
                self.out = self.box.path("a", "b", "out%d" % n)
                pieces = dict(pieces)
                pieces[0] = table([(0x1234, offset, length)])
                sparse(self.archive, size, pieces)
                if expected is None:
                    self.run_archive(1, READ_ERROR)
                    self.assertEqual(tree(self.out), {"__Unknown/": None})
                else:
                    self.run_archive(0)
                    self.assertEqual(tree(self.out), {unknown(0x1234): expected})
                os.unlink(self.archive)

    def test_ranges_over_the_header_and_the_table(self):
        records = [(1, 0, 4 + 12 * 3), (2, 4, 12), (3, 0, 4 + 12 * 3 + 5)]
        archive = table(records) + b"tail!"
        write(self.archive, archive)
        self.run_archive(0)
        self.assertEqual(tree(self.out), {unknown(1): archive[:40], unknown(2): archive[4:16], unknown(3): archive})

    def test_names_that_try_to_leave_the_output_folder_are_confined(self):
        tag = "%08x" % random.getrandbits(32)
        # (Name in the list, where it lands below the output folder)
        cases = [
            ("..\\..\\escape-%s.txt" % tag, "escape-%s.txt" % tag),
            ("a\\..\\..\\dots.txt", "a/dots.txt"),
            ("x/../../slash.txt", "x/slash.txt"),
            ("C:\\Windows\\drive.txt", "Windows/drive.txt"),
            ("D:relative.txt", "relative.txt"),
            ("/tmp/abs-%s.txt" % tag, "tmp/abs-%s.txt" % tag),
            ("\\lead.txt", "lead.txt"),
            (".\\here.txt", "here.txt"),
            ("CON", "CON"),
            ("NUL.txt", "NUL.txt"),
            ("com1\\aux.txt", "com1/aux.txt"),
        ]
        names = [n.encode() for n, _ in cases]
        hs = support.hashes(names)
        contents = [b"content of %d" % i for i in range(len(cases))]
        start = 4 + 12 * len(cases)
        records, at = [], start
        for h, c in zip(hs, contents):
            records.append((h, at, len(c)))
            at += len(c)
        write(self.archive, table(records) + b"".join(contents))
        write(self.names, b"\r\n".join(names) + b"\r\n")
        self.run_archive(0)
        self.assertEqual(tree(self.out), {where: c for (_, where), c in zip(cases, contents)})
        self.assertFalse(os.path.exists("/tmp/abs-%s.txt" % tag))
        self.assertFalse(os.path.exists(self.box.path("escape-%s.txt" % tag)))

        listed = support.subprocess.run([support.MVDAT, "list", self.archive, "--names", self.names],
                                        capture_output=True, timeout=support.RUN_TIMEOUT, check=True).stdout
        self.assertEqual([line.split(b"\t")[0] for line in listed.splitlines()], names)

    def test_a_name_that_is_only_dots_names_the_output_folder_and_fails(self):
        write(self.names, b"..\r\n")
        h = support.hashes([b".."])[0]
        write(self.archive, table([(h, 16, 0)]))
        self.run_archive(1, 'Cannot create file "%s/". Is a directory.' % self.out)
        self.assertEqual(tree(self.out), {})


if __name__ == "__main__":
    unittest.main()
