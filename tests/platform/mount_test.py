"""mount_test.py: mvdat mount against mvdat unpack: the same tree and bytes, the entries left out,
reads past the end, many readers, errors with nothing mounted, and unmounts that leave nothing.

    python3 mount_test.py MVDAT SAMPLE_FOLDER

Exits 77 (a skip) with a message where /dev/fuse or fusermount3 is missing. Every wait is for
an event (a command's exit, the foreground mount's first line, a process's end through its
pidfd); a bound on each wait fails the test instead of stalling CI.
"""
import errno
import os
import random
import select
import shutil
import signal
import stat
import subprocess
import sys
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reliability"))
import support  # noqa: E402

MVDAT = ""
SAMPLE = ""
BOUND = 120  # seconds any one wait may take before the test fails


def mount_points():
    """The mount points of this mount namespace, unescaped."""
    points = set()
    with open("/proc/self/mountinfo", "rb") as f:
        for line in f:
            field = line.split(b" ")[4]
            points.add(field.decode("unicode_escape").encode("latin-1").decode("utf-8", "surrogateescape"))
    return points


def servers_of(mountpoint):
    """The mvdat processes that serve mountpoint."""
    pids = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                words = f.read().split(b"\0")
        except OSError:
            continue
        if os.path.basename(words[0]) == b"mvdat" and b"mount" in words and os.fsencode(mountpoint) in words:
            pids.append(int(pid))
    return pids


def wait_for_end(pid):
    """Waits until the process pid has ended (it need not be a child)."""
    try:
        fd = os.pidfd_open(pid)
    except ProcessLookupError:
        return
    try:
        poller = select.poll()
        poller.register(fd, select.POLLIN)
        if not poller.poll(BOUND * 1000):
            raise AssertionError("process %d did not end" % pid)
    finally:
        os.close(fd)


def unpacked(archive, names, out, *extra):
    done = subprocess.run([MVDAT, "unpack", archive, "--names", names, "-o", out] + list(extra),
                          capture_output=True, timeout=BOUND)
    assert done.returncode == 0, done.stderr
    result = support.tree(out)
    shutil.rmtree(out)
    return result


def archive_of(names_in_table, contents, extra_records=()):
    """An archive of the Names' hashes with their contents behind the table, and then the raw
    (hash, offset, size) records of extra_records."""
    hashes = support.hashes(names_in_table)
    count = len(hashes) + len(extra_records)
    at = 4 + 12 * count
    records = []
    for h, c in zip(hashes, contents):
        records.append((h, at, len(c)))
        at += len(c)
    return support.table(records + list(extra_records)) + b"".join(contents)


class MountTest(unittest.TestCase):
    def setUp(self):
        self.box = support.Sandbox()
        self.addCleanup(self.box.close)
        self.mnt = self.box.path("mnt")
        os.mkdir(self.mnt)
        self.addCleanup(self.unmount_if_mounted)

    def unmount_if_mounted(self):
        if self.mnt in mount_points():
            subprocess.run(["fusermount3", "-u", self.mnt], check=False)
        for pid in servers_of(self.mnt):
            wait_for_end(pid)

    def write(self, name, data):
        path = self.box.path(name)
        support.write(path, data)
        return path

    def mount(self, archive, names, *extra, expect=0):
        done = subprocess.run([MVDAT, "mount", archive, self.mnt, "--names", names] + list(extra),
                              capture_output=True, timeout=BOUND, stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, expect, done.stderr)
        if expect == 0:
            self.assertIn(self.mnt, mount_points(), "mounted once mount returns")
        return done.stderr.decode("utf-8", "surrogateescape")

    def unmount(self):
        servers = servers_of(self.mnt)
        self.assertEqual(len(servers), 1, "one process serves the mount")
        subprocess.run(["fusermount3", "-u", self.mnt], check=True, timeout=BOUND)
        wait_for_end(servers[0])

    def assert_mount_is_unpack(self, archive, names, *extra):
        self.mount(archive, names, *extra)
        try:
            self.assertEqual(support.tree(self.mnt), unpacked(archive, names, self.box.path("out"), *extra))
        finally:
            self.unmount()

    def test_sample_is_the_unpacked_tree(self):
        self.assert_mount_is_unpack(os.path.join(SAMPLE, "sample.dat"), os.path.join(SAMPLE, "FileNames.list"))

    def test_generated_archives_are_their_unpacked_trees(self):
        hostile = [b"..\\..\\up.txt", b"a\\..\\..\\x", b"x/../../y", b"C:\\drive.txt", b"D:z", b"/tmp/abs",
                   b"\\lead", b".\\dot", b"CON", b"NUL.txt", b"com1\\x"]
        real = [b"Textures\\Sky.dds", b"Textures\\Ground\\grass_01.dds", b"Sounds\\wind.wav", b"top.txt",
                b"caf\xc3\xa9\\m\xfcller.txt", b"with space\\and;semicolon.txt"]
        cases = [
            ("every name known, in folders", real, real, b"\r\n"),
            ("shared Names: the first entry wins", real[:2], [real[0], real[1], real[0], real[0]], b"\r\n"),
            ("unknown entries", real[:2], real + [b"not listed 1", b"not listed 2"], b"\r\n"),
            ("hostile Names", hostile, hostile, b"\r\n"),
            ("a list with LF breaks", real, real, b"\n"),
            ("a list with CR breaks", real, real, b"\r"),
        ]
        rng = random.Random(16)
        for what, listed, in_table, brk in cases:
            with self.subTest(what):
                contents = [rng.randbytes(rng.choice([0, 1, 4096, 70000, 200000])) for _ in in_table]
                archive = self.write("data.dat", archive_of(in_table, contents))
                names = self.write("names.list", brk.join(listed) + brk)
                self.assert_mount_is_unpack(archive, names)

    def test_archive_of_a_real_tree_is_its_unpacked_tree(self):
        source = "/usr/share/doc"
        if not os.path.isdir(source):
            self.skipTest("no %s to pack" % source)
        empty = self.write("empty.dat", b"\0\0\0\0")
        archive = self.box.path("doc.dat")
        done = subprocess.run([MVDAT, "repack", empty, source, "-o", archive, "--add"], capture_output=True,
                              timeout=BOUND)
        self.assertEqual(done.returncode, 0, done.stderr)
        listed = subprocess.run(["find", source, "-type", "f", "-printf", "%P\\n"], capture_output=True,
                                check=True).stdout
        names = self.write("names.list", listed.replace(b"/", b"\\"))
        self.assert_mount_is_unpack(archive, names)

    def test_only_shows_what_unpack_only_writes(self):
        sample = os.path.join(SAMPLE, "sample.dat")
        names = os.path.join(SAMPLE, "FileNames.list")
        self.assert_mount_is_unpack(sample, names, "--only", "**.dds", "--only", "Maps\\*")

    def test_name_lists_are_found_as_unpack_finds_them(self):
        in_table = [b"first\\a.txt", b"second\\b.txt"]
        archive = self.write("data.dat", archive_of(in_table, [b"a", b"b"]))
        first = self.write("first.list", in_table[0] + b"\r\n")
        second = self.write("second.list", in_table[1] + b"\n")
        home = self.box.path("home")
        os.mkdir(home)
        bare = {k: v for k, v in os.environ.items() if k not in ("MVDAT_NAMES", "XDG_DATA_HOME")}
        bare["HOME"] = home
        beside = os.path.dirname(os.path.abspath(MVDAT))
        default_stands = any(os.path.exists(p) for p in (
            os.path.join(beside, "Projects", "FileNames.list"),
            os.path.join(beside, "..", "share", "mvdat", "FileNames.list")))
        both_known = {"first/a.txt": b"a", "second/b.txt": b"b"}
        cases = [
            ("two --names lists", ["--names", first, "--names", second], {}, both_known),
            ("$MVDAT_NAMES with two lists", [], {"MVDAT_NAMES": first + ":" + second}, both_known),
            ("no list anywhere", [], {}, None),
        ]
        for what, args, env, expected in cases:
            with self.subTest(what):
                if expected is None and default_stands:
                    self.skipTest("a default list stands beside %s" % MVDAT)
                run_env = dict(bare, **env)
                out = self.box.path("out")
                done = subprocess.run([MVDAT, "unpack", archive, "-o", out] + args, capture_output=True,
                                      timeout=BOUND, env=run_env)
                self.assertEqual(done.returncode, 0, done.stderr)
                written = support.tree(out)
                shutil.rmtree(out)
                done = subprocess.run([MVDAT, "mount", archive, self.mnt] + args, capture_output=True,
                                      timeout=BOUND, env=run_env, stdin=subprocess.DEVNULL)
                self.assertEqual(done.returncode, 0, done.stderr)
                try:
                    self.assertEqual(support.tree(self.mnt), written)
                finally:
                    self.unmount()
                warned = [line for line in done.stderr.decode().splitlines()
                          if line.startswith("mvdat: warning: no name list found")]
                if expected is None:
                    self.assertTrue(all(path.startswith("__Unknown/") for path in written), written)
                    # The mount's own process is gone once it returns: the warning came before.
                    self.assertEqual(len(warned), 1, done.stderr)
                else:
                    self.assertEqual(written, expected)
                    self.assertEqual(warned, [])

    def test_entries_where_unpack_stops_are_left_out_with_a_warning(self):
        too_long = b"L" * 256
        in_table = [b"a\\b", b"a\\b\\c", b"keep.txt", b"d\\e\\f", b"d\\e", b"..", b"dir\\",
                    b"long\\" + too_long + b"\\f", b"long\\" + b"L" * 255]
        contents = [b"ab", b"abc", b"keep", b"def", b"de", b"dotdot", b"dir", b"too long", b"longest"]
        archive = self.write("data.dat", archive_of(in_table, contents))
        names = self.write("names.list", b"\n".join(in_table) + b"\n")
        warnings = self.mount(archive, names)
        try:
            self.assertEqual(support.tree(self.mnt), {"a/b": b"ab", "keep.txt": b"keep", "d/e/f": b"def",
                                                      "long/" + "L" * 255: b"longest"})
        finally:
            self.unmount()
        said = "mvdat: %s: warning: " % archive
        self.assertEqual([line for line in warnings.splitlines() if line.startswith(said)], [
            said + 'entry 2 "a\\b\\c" left out: the file "a/b" stands where its folder goes',
            said + 'entry 5 "d\\e" left out: the folder "d/e" stands where it goes',
            said + 'entry 6 ".." left out: it names the folder itself',
            said + 'entry 7 "dir\\" left out: it names the folder "dir/", not a file',
            said + 'entry 8 "long\\%s\\f" left out: "long/%s/f" is longer than the file system takes'
            ' (4095 bytes a path, 255 a name)' % ("L" * 256, "L" * 256),
        ])

    def test_names_of_a_code_page_show_as_unpack_writes_them(self):
        # "表" is 0x95 0x5C in cp932; UTF-7's "+AC4ALg-" is "..", where unpack would stop.
        in_table = ["日本\\表.txt".encode("cp932"), b"up\\+AC4ALg-\\x.txt", b"plain.txt"]
        archive = self.write("data.dat", archive_of(in_table, [b"hyou", b"dots", b"plain"]))
        names = self.write("names.list", b"\r\n".join(in_table) + b"\r\n")
        self.assert_mount_is_unpack(archive, names, "--name-encoding", "cp932")
        warnings = self.mount(archive, names, "--name-encoding", "UTF-7")
        try:
            self.assertEqual(support.tree(self.mnt), {"plain.txt": b"plain"})
        finally:
            self.unmount()
        said = "mvdat: %s: warning: " % archive
        self.assertIn(said + 'entry 2 "up\\+AC4ALg-\\x.txt" left out: its component "+AC4ALg-" converts to "..", '
                      "which names a folder", warnings.splitlines())

    def test_warnings_stop_after_a_hundred_and_count_the_rest(self):
        in_table = [b".."] * 103 + [b"kept"]
        archive = self.write("data.dat", archive_of(in_table, [b"x"] * len(in_table)))
        names = self.write("names.list", b"..\nkept\n")
        said = "mvdat: %s: warning: " % archive
        warnings = [line for line in self.mount(archive, names).splitlines() if line.startswith(said)]
        try:
            self.assertEqual(support.tree(self.mnt), {"kept": b"x"})
        finally:
            self.unmount()
        self.assertEqual(len(warnings), 101)
        self.assertEqual(warnings[99], said + 'entry 100 ".." left out: it names the folder itself')
        self.assertEqual(warnings[100], said + "3 more entries left out")

    def test_reads_past_the_end_of_the_archive_fail_with_eio(self):
        inside = b"bytes inside the archive"
        archive_bytes = archive_of([b"inside.bin"], [inside],
                                   extra_records=[(support.hashes([b"past.bin"])[0], 0xFFFF0000, 5000),
                                                  (support.hashes([b"straddle.bin"])[0], 30, 100000)])
        archive = self.write("data.dat", archive_bytes)
        names = self.write("names.list", b"inside.bin\npast.bin\nstraddle.bin\n")
        self.mount(archive, names)
        try:
            # Listed first, so that whatever is put into the cache ahead is put in.
            self.assertEqual(sorted(os.listdir(self.mnt)), ["inside.bin", "past.bin", "straddle.bin"])
            self.assertEqual(os.stat(os.path.join(self.mnt, "past.bin")).st_size, 5000)
            self.assertEqual(os.stat(os.path.join(self.mnt, "straddle.bin")).st_size, 100000)
            for name in ("past.bin", "straddle.bin"):
                with self.subTest(name), open(os.path.join(self.mnt, name), "rb") as f:
                    with self.assertRaises(OSError) as caught:
                        f.read()
                    self.assertEqual(caught.exception.errno, errno.EIO)
            with open(os.path.join(self.mnt, "inside.bin"), "rb") as f:
                self.assertEqual(f.read(), inside, "the mount goes on serving after a failed read")
        finally:
            self.unmount()

    def read_or_errno(self, path):
        """The bytes of the file at path, or the error number of its read."""
        try:
            with open(path, "rb") as f:
                return f.read()
        except OSError as e:
            return e.errno

    def cut_after(self, visit, *extra):
        """Mounts an archive of small files in folders (one of 300, which takes the kernel more
        than a page to list), an empty file and one larger than the cache takes ahead; runs
        visit(mount point), then cuts the archive to its table. What each file reads as after
        that, by path (as os.listdir lists them), with its content."""
        rng = random.Random(28)
        names = [b"many\\f%03d.bin" % k for k in range(300)] + [b"few\\a.txt", b"few\\b.txt", b"top.txt",
                                                                b"few\\empty", b"big\\large.bin"]
        contents = [rng.randbytes(rng.randint(1, 5000)) for _ in names[:-2]] + [b"", rng.randbytes(200000)]
        # The table in hash order, as the game's are: a folder's files come in no order of theirs.
        order = sorted(range(len(names)), key=lambda k: support.hashes([names[k]])[0])
        archive = self.write("data.dat", archive_of([names[k] for k in order], [contents[k] for k in order]))
        self.mount(archive, self.write("names.list", b"\n".join(names) + b"\n"), *extra)
        try:
            visit(self.mnt)
            os.truncate(archive, 4 + 12 * len(names))
            by_path = {n.decode().replace("\\", "/"): c for n, c in zip(names, contents)}
            reads = {}  # in the order of the listings
            for folder, _, files in os.walk(self.mnt):
                for name in files:
                    path = os.path.relpath(os.path.join(folder, name), self.mnt)
                    reads[path] = (by_path[path], self.read_or_errno(os.path.join(folder, name)))
            self.assertEqual(sorted(reads), sorted(by_path))
            return reads
        finally:
            self.unmount()

    def assert_read_whole_from_the_cache(self, reads, what):
        """Every small file reads whole; where the kernel was told of "many" a page at a time,
        the files past its first 20 (no page holds fewer) may fail, never read short."""
        first_page = [p for p in reads if p.startswith("many/")][:20]
        for path, (content, read) in reads.items():
            with self.subTest(what, path=path):
                if len(content) > 128 * 1024:
                    self.assertEqual(read, errno.EIO)
                elif path.startswith("many/") and path not in first_page:
                    self.assertIn(read, (content, errno.EIO))
                else:
                    self.assertEqual(read, content)

    @staticmethod
    def list_all(mnt):
        for folder, _, _ in os.walk(mnt):
            os.listdir(folder)

    def test_small_files_go_into_the_cache_when_one_of_their_folder_is_read(self):
        def list_then_read_one(mnt):
            self.list_all(mnt)
            for path in ("few/a.txt", "many/f299.bin", "top.txt"):
                with open(os.path.join(mnt, path), "rb") as f:
                    f.read()
        self.assert_read_whole_from_the_cache(self.cut_after(list_then_read_one), "listed, one of each folder read")

    def test_a_reader_has_small_files_go_into_the_cache_as_each_listing_ends(self):
        def read_then_list(mnt):
            with open(os.path.join(mnt, "top.txt"), "rb") as f:
                f.read()
            self.list_all(mnt)
        self.assert_read_whole_from_the_cache(self.cut_after(read_then_list), "a reader's listings")

    def test_listing_alone_puts_nothing_into_the_cache(self):
        for path, (content, read) in self.cut_after(self.list_all).items():
            with self.subTest(path):
                self.assertEqual(read, content if content == b"" else errno.EIO)

    def test_no_cache_ahead_reads_every_file_from_the_archive(self):
        def read_then_list(mnt):
            with open(os.path.join(mnt, "top.txt"), "rb") as f:
                f.read()
            self.list_all(mnt)
        for path, (content, read) in self.cut_after(read_then_list, "--cache-ahead", "0").items():
            with self.subTest(path):
                self.assertEqual(read, content if content == b"" or path == "top.txt" else errno.EIO)

    def test_cache_ahead_stops_at_its_budget(self):
        def read_then_list(mnt):
            with open(os.path.join(mnt, "top.txt"), "rb") as f:
                f.read()
            self.list_all(mnt)
        reads = self.cut_after(read_then_list, "--cache-ahead", "4K")
        whole = [content for path, (content, read) in reads.items() if read == content and content and path != "top.txt"]
        self.assertEqual([p for p, (content, read) in reads.items() if read not in (content, errno.EIO)], [],
                         "a file reads whole or fails")
        self.assertGreater(len(whole), 0)
        self.assertLessEqual(sum(len(c) for c in whole), 4096)

    def test_an_archive_cut_while_mounted_gives_eio_never_short_bytes(self):
        contents = [b"a" * 3000, b"b" * 5000, b"c" * 7000]
        names = [b"d\\first.bin", b"d\\second.bin", b"d\\third.bin"]
        archive_bytes = archive_of(names, contents)
        archive = self.write("data.dat", archive_bytes)
        self.mount(archive, self.write("names.list", b"\n".join(names) + b"\n"))
        try:
            # Cut inside the second file's bytes, before anything was listed or read.
            os.truncate(archive, len(archive_bytes) - 7000 - 2000)
            self.assertEqual(sorted(os.listdir(os.path.join(self.mnt, "d"))), ["first.bin", "second.bin", "third.bin"])
            got = [self.read_or_errno(os.path.join(self.mnt, "d", n)) for n in ("first.bin", "second.bin", "third.bin")]
            self.assertEqual(got, [contents[0], errno.EIO, errno.EIO])
            self.assertEqual(os.stat(os.path.join(self.mnt, "d", "second.bin")).st_size, 5000)
        finally:
            self.unmount()

    def test_files_are_read_only_with_the_archives_owner_and_times(self):
        archive = os.path.join(SAMPLE, "sample.dat")
        self.mount(archive, os.path.join(SAMPLE, "FileNames.list"))
        try:
            archive_stat = os.stat(archive)
            file_path = os.path.join(self.mnt, "Maps", "region_01.map")
            for path, mode in ((self.mnt, stat.S_IFDIR | 0o555), (os.path.join(self.mnt, "Maps"), stat.S_IFDIR | 0o555),
                               (file_path, stat.S_IFREG | 0o444)):
                st = os.stat(path)
                self.assertEqual(st.st_mode, mode, path)
                self.assertEqual((st.st_uid, st.st_gid), (archive_stat.st_uid, archive_stat.st_gid), path)
                for time in ("st_mtime_ns", "st_ctime_ns"):  # the atime moves as the archive is read
                    self.assertEqual(getattr(st, time), getattr(archive_stat, time), (path, time))
            writes = [lambda: open(file_path, "r+b"), lambda: open(os.path.join(self.mnt, "new"), "wb"),
                      lambda: os.mkdir(os.path.join(self.mnt, "new")), lambda: os.unlink(file_path),
                      lambda: os.chmod(file_path, 0o644)]
            for write in writes:
                with self.assertRaises(OSError) as caught:
                    write()
                self.assertEqual(caught.exception.errno, errno.EROFS)
        finally:
            self.unmount()

    def test_many_readers_at_once_read_the_right_bytes(self):
        archive = os.path.join(SAMPLE, "sample.dat")
        names = os.path.join(SAMPLE, "FileNames.list")
        want = unpacked(archive, names, self.box.path("out"))
        self.mount(archive, names)
        readers = 16
        start = threading.Barrier(readers)
        wrong = []

        def read_all(seed):
            paths = sorted(p for p in want if not p.endswith("/"))
            random.Random(seed).shuffle(paths)
            start.wait(BOUND)
            for p in paths:
                with open(os.path.join(self.mnt, p), "rb") as f:
                    if f.read() != want[p]:
                        wrong.append(p)

        threads = [threading.Thread(target=read_all, args=(k,)) for k in range(readers)]
        try:
            for t in threads:
                t.start()
            for t in threads:
                t.join(BOUND)
                self.assertFalse(t.is_alive())
            self.assertEqual(wrong, [])
        finally:
            self.unmount()

    def test_errors_before_mounting_leave_nothing_mounted(self):
        sample = os.path.join(SAMPLE, "sample.dat")
        names = os.path.join(SAMPLE, "FileNames.list")
        invalid = self.write("invalid.dat", b"\x00\x00\x10\x00")
        full = self.box.path("full")
        os.mkdir(full)
        self.write("full/x", b"x")
        a_file = self.write("a-file", b"")
        cases = [
            ("missing archive", [self.box.path("missing.dat"), self.mnt, "--names", names],
             'mvdat: %s: Cannot open file "%s". No such file or directory.'
             % (self.box.path("missing.dat"), self.box.path("missing.dat"))),
            ("invalid archive", [invalid, self.mnt, "--names", names], "mvdat: %s: Invalid DAT archive!" % invalid),
            ("--only matching no entry", [sample, self.mnt, "--names", names, "--only", "Maps\\*", "--only", "*.none"],
             'mvdat: --only "*.none" matched no entry.'),
            ("missing list", [sample, self.mnt, "--names", self.box.path("missing.list")],
             'mvdat: Cannot open file "%s". No such file or directory.' % self.box.path("missing.list")),
            ("missing mount point", [sample, self.box.path("nowhere"), "--names", names],
             'mvdat: Cannot mount on "%s". No such file or directory.' % self.box.path("nowhere")),
            ("mount point a file", [sample, a_file, "--names", names],
             'mvdat: Cannot mount on "%s". Not a directory.' % a_file),
            ("mount point not empty", [sample, full, "--names", names],
             'mvdat: Cannot mount on "%s". Directory not empty.' % full),
        ]
        usage = [("--cache-ahead of no size", ["--cache-ahead", "1T"],
                  'option --cache-ahead takes a number of bytes, K, M or G after it for units of 1024, not "1T"'),
                 ("--cache-ahead below zero", ["--cache-ahead=-1"],
                  'option --cache-ahead takes a number of bytes, K, M or G after it for units of 1024, not "-1"')]
        for what, extra, message in usage:
            with self.subTest(what):
                done = subprocess.run([MVDAT, "mount", sample, self.mnt, "--names", names] + extra,
                                      capture_output=True, timeout=BOUND)
                self.assertEqual(done.returncode, 2)
                self.assertIn(message, done.stderr.decode())
                self.assertNotIn(self.mnt, mount_points())
        for what, args, message in cases:
            with self.subTest(what):
                done = subprocess.run([MVDAT, "mount"] + args, capture_output=True, timeout=BOUND)
                self.assertEqual(done.returncode, 1)
                self.assertIn(message, done.stderr.decode().splitlines())
                self.assertFalse({self.mnt, full, a_file} & mount_points())
        self.assertEqual(os.listdir(full), ["x"])
        done = subprocess.run([MVDAT, "mount", sample], capture_output=True, timeout=BOUND)
        self.assertEqual(done.returncode, 2, "one operand is a usage error")

    def test_without_dev_fuse_nothing_is_mounted(self):
        if not support.IS_ROOT or shutil.which("unshare") is None:
            self.skipTest("hiding /dev/fuse takes root and unshare")
        sample = os.path.join(SAMPLE, "sample.dat")
        script = 'mount -t tmpfs none /dev && exec "$0" mount "$1" "$2" --names "$3"'
        done = subprocess.run(["unshare", "-m", "sh", "-c", script, MVDAT, sample, self.mnt,
                               os.path.join(SAMPLE, "FileNames.list")], capture_output=True, timeout=BOUND)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn('mvdat: Cannot open file "/dev/fuse". No such file or directory.', done.stderr.decode())

    def test_foreground_mount_ends_with_ctrl_c_and_leaves_nothing(self):
        sample = os.path.join(SAMPLE, "sample.dat")
        names = os.path.join(SAMPLE, "FileNames.list")
        server = subprocess.Popen([MVDAT, "mount", sample, self.mnt, "--names", names, "-f"],
                                  stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        try:
            ready = server.stderr.readline().decode()
            self.assertIn("mounted on " + self.mnt, ready)
            self.assertIn(self.mnt, mount_points())
            self.assertIn("Maps", os.listdir(self.mnt))
            server.send_signal(signal.SIGINT)
            self.assertEqual(server.wait(BOUND), 0)
        finally:
            if server.poll() is None:
                server.kill()
            server.stderr.close()
        self.assertNotIn(self.mnt, mount_points())
        self.assertEqual(os.listdir(self.mnt), [])

    def test_a_mount_point_that_is_a_link_is_named_as_resolved(self):
        # Mounted through a link, the mount stands on the folder the link leads to: that is the
        # folder the message names, and its unmount command unmounts it.
        link = self.box.path("link")
        os.symlink("mnt", link)
        sample = os.path.join(SAMPLE, "sample.dat")
        done = subprocess.run([MVDAT, "mount", sample, link, "--names", os.path.join(SAMPLE, "FileNames.list")],
                              capture_output=True, timeout=BOUND, stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 0, done.stderr)
        resolved = os.path.realpath(self.mnt)
        said = done.stderr.decode().splitlines()[-1]
        self.assertEqual(said, "%s mounted on %s; fusermount3 -u %s unmounts" % (sample, resolved, resolved))
        servers = servers_of(link)
        command = said.split("; ", 1)[1].rsplit(" unmounts", 1)[0].split(" ")
        self.assertEqual(subprocess.run(command, capture_output=True, timeout=BOUND).returncode, 0)
        for pid in servers:
            wait_for_end(pid)
        self.assertNotIn(resolved, mount_points())
        self.assertTrue(os.path.islink(link))

    def test_unmount_leaves_nothing_behind(self):
        for foreground in (False, True):
            with self.subTest(foreground=foreground):
                sample = os.path.join(SAMPLE, "sample.dat")
                args = [MVDAT, "mount", sample, self.mnt, "--names", os.path.join(SAMPLE, "FileNames.list")]
                if foreground:
                    server = subprocess.Popen(args + ["-f"], stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
                    self.assertIn("mounted on", server.stderr.readline().decode())
                else:
                    self.assertEqual(subprocess.run(args, capture_output=True, timeout=BOUND).returncode, 0)
                with open(os.path.join(self.mnt, "Maps", "region_01.map"), "rb") as f:
                    f.read()
                self.unmount()
                if foreground:
                    self.assertEqual(server.wait(BOUND), 0)
                    server.stderr.close()
                self.assertNotIn(self.mnt, mount_points())
                self.assertEqual(servers_of(self.mnt), [])
                self.assertEqual(os.listdir(self.mnt), [])
                self.assertEqual(sorted(os.listdir(self.box.root)), ["mnt"])


def main():
    global MVDAT, SAMPLE
    MVDAT, SAMPLE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    support.MVDAT = MVDAT
    missing = [what for what, there in (("/dev/fuse", os.path.exists("/dev/fuse")),
                                        ("fusermount3", shutil.which("fusermount3") is not None)) if not there]
    if missing:
        print("mount tests skipped: no %s on this machine" % " and no ".join(missing))
        return 77
    result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
