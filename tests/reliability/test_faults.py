"""test_faults.py: mvdat unpack when the system fails it: disk full, an output folder that
cannot be written, the archive cut short or removed during the run, a name list that cannot
be read, a folder or a file in the way, a path longer than the system allows.

Each case checks the exact message, that every file standing under a real name is complete,
that nothing was written outside the output folder, and that a run after the fault is cleared
gives the tree of a clean run byte for byte.
"""
import os
import re
import shutil
import signal
import subprocess
import unittest

import support
from support import IS_ROOT, UNPRIVILEGED, archive_error, first_line, signalled_at_step, tree, unpack, with_preload, write


class Faults(support.SandboxTest):
    def faulted_run(self, out, expected_message, user=None, obstacles=(), of_archive=True):
        if of_archive:
            expected_message = archive_error(self.archive, expected_message)
        program, env = self.box.program_for(user)
        before = support.listing(self.box.root, out)
        done = unpack(self.archive, self.names, out, user=user, env=env, program=program)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(first_line(done.stderr), expected_message)
        self.assert_only_complete_files(out, self.clean, obstacles)
        self.assert_nothing_outside(before, out)
        return done

    def rerun_gives_clean_tree(self, out):
        done = unpack(self.archive, self.names, out)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(tree(out), self.clean)

    def setUp(self):
        super().setUp()
        self.clean = self.clean_tree()

    @unittest.skipUnless(IS_ROOT, "disk full needs a small tmpfs, which only root can mount")
    def test_disk_full(self):
        mount = self.box.path("small")
        self.box.mount_tmpfs(mount, "1m")
        out = os.path.join(mount, "out")
        self.faulted_run(out, "Stream write error.")
        self.box.remount(mount, "size=64m")
        self.rerun_gives_clean_tree(out)

    @unittest.skipUnless(IS_ROOT, "disk full needs a small tmpfs, which only root can mount")
    def test_disk_full_during_repack(self):
        # The new archive (3 MB) on a 1 MiB tmpfs: the write error names it with the system's
        # reason, and neither NEW nor its temporary is left there.
        mount = self.box.path("small")
        self.box.mount_tmpfs(mount, "1m")
        folder, new = self.box.path("data"), os.path.join(mount, "new.dat")
        self.assertEqual(unpack(self.archive, self.names, folder).returncode, 0)
        done = subprocess.run([support.MVDAT, "repack", self.archive, folder, "-o", new, "--names", self.names],
                              capture_output=True, timeout=support.RUN_TIMEOUT, stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(first_line(done.stderr), 'mvdat: Cannot write file "%s". No space left on device.' % new)
        self.assertEqual(os.listdir(mount), [])

    @unittest.skipUnless(IS_ROOT, "needs root to mount a read-only tmpfs")
    def test_output_folder_on_a_read_only_mount(self):
        mount = self.box.path("ro")
        self.box.mount_tmpfs(mount, "64m")
        out = os.path.join(mount, "out")
        os.mkdir(out)
        self.box.remount(mount, "ro")
        self.faulted_run(out, 'Cannot create file "%s/first.bin". Read-only file system.' % out)
        self.box.remount(mount, "rw")
        self.rerun_gives_clean_tree(out)

    def test_output_folder_without_write_permission(self):
        if IS_ROOT and not shutil.which("setpriv"):
            self.skipTest("root ignores permission bits and setpriv is missing to drop them")
        user = UNPRIVILEGED if IS_ROOT else None
        out = self.box.path("out")
        os.mkdir(out, 0o555)
        os.chmod(out, 0o555)
        self.faulted_run(out, 'Cannot create file "%s/first.bin". Permission denied.' % out, user=user)
        os.chmod(out, 0o755)
        self.rerun_gives_clean_tree(out)

    def stopped_mid_run(self, out):
        """Starts a run over a long archive and stops it at its step 100, by when a few dozen
        of its 4000 files are in place (a file takes about three steps)."""
        env = signalled_at_step(100, signal.SIGSTOP, with_preload(support.preload("signal_at_step.c")))
        proc = subprocess.Popen([support.MVDAT, "unpack", self.archive, "--names", self.names, "-o", out],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        status = support.wait_stopped_or_ended(proc.pid)
        if os.WIFSTOPPED(status):
            return proc
        proc.returncode = os.waitstatus_to_exitcode(status)
        err = proc.stderr.read()
        proc.stderr.close()
        self.fail("the run ended before it could be stopped (exit %s): %s" % (proc.returncode, err))

    def use_long_flat_archive(self):
        self.fixture = support.Fixture([b"f%05d.bin" % i for i in range(4000)], [16384] * 4000, seed=3)
        write(self.archive, self.fixture.archive)
        write(self.names, self.fixture.list_bytes)
        self.clean = self.clean_tree()

    def test_interrupted_run_ends_its_line_and_sums_up(self):
        # Ctrl-C and SIGTERM at step 100, a few dozen files into a run of 4000: the run stops
        # between entries with 128 + the signal, says so and how far it came, and every file
        # it leaves is complete; the next run completes the tree.
        self.use_long_flat_archive()
        summary = re.compile(r"^(\d+) entries listed, (\d+) written, 0 skipped as existing, "
                             r"0 not written \(Name of an earlier entry\), (\d+) bytes written into .*/$")
        for signum in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=signum.name):
                out = self.box.path("out-%s" % signum.name)
                env = signalled_at_step(100, signum, with_preload(support.preload("signal_at_step.c")))
                done = unpack(self.archive, self.names, out, env=env)
                self.assertEqual(done.returncode, 128 + signum, done.stderr)
                lines = done.stderr.decode().splitlines()
                self.assertEqual(lines[:-1], [archive_error(self.archive, "interrupted.")])
                counts = summary.match(lines[-1])
                self.assertIsNotNone(counts, lines[-1])
                listed, written, size = (int(x) for x in counts.groups())
                self.assertTrue(0 < written < 4000 and written == listed and size == written * 16384, lines[-1])
                files = [p for p in tree(out) if not p.endswith("/")]
                self.assertEqual(len(files), written)
                self.assert_only_complete_files(out, self.clean)
                self.rerun_gives_clean_tree(out)

    def test_a_second_signal_ends_the_run_at_once(self):
        # Stopped at a step, the run gets SIGINT and SIGTERM, both delivered once it goes on
        # (to whichever threads, in either order): the second ends it at once with 128 + its
        # number, before any summary; what it leaves is complete files (and at most the hidden
        # temporary of a write under way).
        self.use_long_flat_archive()
        out = self.box.path("out")
        proc = self.stopped_mid_run(out)
        proc.send_signal(signal.SIGINT)
        proc.send_signal(signal.SIGTERM)
        proc.send_signal(signal.SIGCONT)
        _, err = proc.communicate(timeout=support.RUN_TIMEOUT)
        self.assertIn(proc.returncode, (128 + signal.SIGINT, 128 + signal.SIGTERM), err)
        self.assertEqual(err, b"")
        self.assert_only_complete_files(out, self.clean, temporaries_allowed=True)
        self.rerun_gives_clean_tree(out)

    def test_archive_truncated_during_the_run(self):
        self.use_long_flat_archive()
        out = self.box.path("out")
        before = support.listing(self.box.root, out)
        proc = self.stopped_mid_run(out)
        os.truncate(self.archive, 4 + 12 * 4000 + 16384 * 10)
        proc.send_signal(signal.SIGCONT)
        _, err = proc.communicate(timeout=support.RUN_TIMEOUT)
        self.assertEqual(proc.returncode, 1, err)
        self.assertEqual(first_line(err), archive_error(self.archive, "Stream read error."))
        self.assert_only_complete_files(out, self.clean)
        self.assert_nothing_outside(before, out, changed=self.archive)
        write(self.archive, self.fixture.archive)
        self.rerun_gives_clean_tree(out)

    def test_archive_removed_during_the_run(self):
        # The open archive stays readable after its name is gone, so the run completes.
        self.use_long_flat_archive()
        out = self.box.path("out")
        proc = self.stopped_mid_run(out)
        os.unlink(self.archive)
        proc.send_signal(signal.SIGCONT)
        _, err = proc.communicate(timeout=support.RUN_TIMEOUT)
        self.assertEqual(proc.returncode, 0, err)
        self.assertEqual(tree(out), self.clean)

    def test_name_list_unreadable(self):
        def folder_in_its_place():
            os.unlink(self.names)
            os.mkdir(self.names)

        def no_read_permission():
            os.chmod(self.names, 0o000)

        # (case, how the list is made unreadable, the system's reason, who runs mvdat)
        cases = [("a folder in its place", folder_in_its_place, "Is a directory", None)]
        if not IS_ROOT or shutil.which("setpriv"):
            cases.append(("no read permission", no_read_permission, "Permission denied",
                          UNPRIVILEGED if IS_ROOT else None))
        for n, (case, make_unreadable, reason, user) in enumerate(cases):
            with self.subTest(case):
                out = self.box.path("out%d" % n)
                make_unreadable()
                self.faulted_run(out, 'mvdat: Cannot open file "%s". %s.' % (self.names, reason), user=user,
                                 of_archive=False)
                self.assertFalse(os.path.exists(out))
                if os.path.isdir(self.names):
                    os.rmdir(self.names)
                write(self.names, self.fixture.list_bytes, 0o644)
                self.rerun_gives_clean_tree(out)

    def test_something_in_the_way(self):
        # (case, what stands in the way below out, the entry whose target it blocks, the reason)
        cases = [
            ("a folder where a file should go", "Data/Set1/file005.bin", "Data/Set1/file005.bin", "Is a directory"),
            ("a file where a folder should go", "Data/Set1", "Data/Set1/file001.bin", "Not a directory"),
        ]
        for n, (case, obstacle, blocked, reason) in enumerate(cases):
            with self.subTest(case):
                out = self.box.path("out%d" % n)
                blocker = os.path.join(out, obstacle)
                os.makedirs(os.path.dirname(blocker), exist_ok=True)
                if reason == "Is a directory":
                    os.mkdir(blocker)
                else:
                    write(blocker, b"in the way")
                self.faulted_run(out, 'Cannot create file "%s/%s". %s.' % (out, blocked, reason),
                                 obstacles=(obstacle,))
                if os.path.isdir(blocker):
                    os.rmdir(blocker)
                else:
                    os.unlink(blocker)
                self.rerun_gives_clean_tree(out)

    def test_path_longer_than_the_system_allows(self):
        deep = b"\\".join([b"d" * 250] * 17) + b"\\deep.bin"
        cases = [("a component of 256 bytes", b"c" * 256), ("a path of over 4096 bytes", deep)]
        entry = 5
        for n, (case, bad_name) in enumerate(cases):
            with self.subTest(case):
                out = self.box.path("out%d" % n)
                # The list gains the long name and the archive's entry 5 takes its hash.
                write(self.names, self.fixture.list_bytes + bad_name + b"\r\n")
                h, offset, size = self.fixture.records[entry]
                patched = bytearray(self.fixture.archive)
                patched[4 + 12 * entry:8 + 12 * entry] = support.le32(support.hashes([bad_name])[0])
                write(self.archive, bytes(patched))
                target = out + "/" + bad_name.decode().replace("\\", "/")
                self.faulted_run(out, 'Cannot create file "%s". File name too long.' % target)
                self.assertFalse(os.path.exists(os.path.join(out, "d" * 250)), "a folder made for the long target")
                # Cleared: the list no longer names that entry, which then gets its unknown-name form.
                write(self.names, self.fixture.list_bytes)
                self.clean = self.clean_tree()
                self.rerun_gives_clean_tree(out)
                write(self.archive, self.fixture.archive)


class NameListFaults(support.SandboxTest):
    """Names appended to a list that the system will not take: guess --accept, names add and
    create --names-out say so naming the list and the system's reason, and leave the list as it
    was."""

    def setUp(self):
        super().setUp()
        # Six numbered names left out of the list: guess finds them and accepts them by their
        # folder's numbering (their content is of no kind the tool knows).
        self.removed = [n for n in self.fixture.names if n.startswith(b"Data\\Set1\\")][:6]
        write(self.names, b"".join(n + b"\r\n" for n in self.fixture.names if n not in self.removed))

    def run_mvdat(self, *args):
        return subprocess.run([support.MVDAT, *args], capture_output=True, timeout=support.RUN_TIMEOUT,
                              stdin=subprocess.DEVNULL)

    def small_disk_with_list(self, room):
        """A list of 200 KB on a tmpfs of 1 MiB filled but for about room bytes."""
        mount = self.box.path("small")
        self.box.mount_tmpfs(mount, "1m")
        listed = os.path.join(mount, "accepted.list")
        write(listed, b"".join(b"Old\\name%06d.bin\r\n" % i for i in range(10000)))
        stat = os.statvfs(mount)
        write(os.path.join(mount, "filler"), b"f" * max(0, stat.f_bavail * stat.f_frsize - room))
        return mount, listed

    def read_only_list(self):
        """A list of one line on a tmpfs mounted read-only."""
        mount = self.box.path("ro")
        self.box.mount_tmpfs(mount, "64m")
        listed = os.path.join(mount, "accepted.list")
        write(listed, b"first\r\n")
        self.box.remount(mount, "ro")
        return listed

    @unittest.skipUnless(IS_ROOT, "disk full needs a small tmpfs, which only root can mount")
    def test_accept_on_a_full_disk_names_the_list_and_the_reason(self):
        mount, listed = self.small_disk_with_list(64 * 1024)
        before = open(listed, "rb").read()
        done = self.run_mvdat("guess", self.archive, "--names", self.names, "--accept", listed)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn(b"guess: plan", done.stderr)
        last_line = done.stderr.decode("utf-8", "surrogateescape").rstrip("\n").rsplit("\n", 1)[-1]
        self.assertEqual(last_line, 'mvdat: Cannot write file "%s". No space left on device.' % listed)
        self.assertEqual(open(listed, "rb").read(), before)
        self.assertEqual(sorted(os.listdir(mount)), ["accepted.list", "filler"])
        # Room again: the same run appends the names it found.
        os.remove(os.path.join(mount, "filler"))
        done = self.run_mvdat("guess", self.archive, "--names", self.names, "--accept", listed)
        self.assertEqual(done.returncode, 0, done.stderr)
        after = open(listed, "rb").read()
        self.assertTrue(after.startswith(before))
        self.assertEqual(sorted(after[len(before):].split(b"\r\n")[:-1]), sorted(self.removed))

    @unittest.skipUnless(IS_ROOT, "disk full needs a small tmpfs, which only root can mount")
    def test_names_add_on_a_full_disk_names_the_list_and_the_reason(self):
        mount, listed = self.small_disk_with_list(64 * 1024)
        before = open(listed, "rb").read()
        write(self.box.path("reviewed.txt"), b"New\\one.bin\n")
        done = self.run_mvdat("names", "add", listed, self.box.path("reviewed.txt"))
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(first_line(done.stderr), 'mvdat: Cannot write file "%s". No space left on device.' % listed)
        self.assertEqual(open(listed, "rb").read(), before)
        self.assertEqual(sorted(os.listdir(mount)), ["accepted.list", "filler"])

    @unittest.skipUnless(IS_ROOT, "needs root to mount a read-only tmpfs")
    def test_accept_to_a_read_only_folder_fails_before_the_search(self):
        listed = self.read_only_list()
        done = self.run_mvdat("guess", self.archive, "--names", self.names, "--accept", listed)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(first_line(done.stderr), 'mvdat: Cannot create file "%s". Read-only file system.' % listed)
        self.assertNotIn(b"guess: plan", done.stderr)
        self.assertEqual(open(listed, "rb").read(), b"first\r\n")

    def small_tree(self):
        tree_path = self.box.path("tree")
        os.makedirs(os.path.join(tree_path, "Data"))
        write(os.path.join(tree_path, "Data", "new.bin"), b"new")
        return tree_path

    @unittest.skipUnless(IS_ROOT, "needs root to mount a read-only tmpfs")
    def test_create_names_out_to_a_read_only_folder_fails_before_the_archive(self):
        listed = self.read_only_list()
        new = self.box.path("new.dat")
        done = self.run_mvdat("create", self.small_tree(), "-o", new, "--names-out", listed)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(first_line(done.stderr), 'mvdat: Cannot create file "%s". Read-only file system.' % listed)
        self.assertFalse(os.path.exists(new))
        self.assertEqual(open(listed, "rb").read(), b"first\r\n")

    @unittest.skipUnless(IS_ROOT, "disk full needs a small tmpfs, which only root can mount")
    def test_create_names_out_on_a_full_disk_keeps_the_archive_and_the_list(self):
        mount, listed = self.small_disk_with_list(64 * 1024)
        before = open(listed, "rb").read()
        new = self.box.path("new.dat")
        done = self.run_mvdat("create", self.small_tree(), "-o", new, "--names-out", listed)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(done.stderr.decode().splitlines(), [
            "1 files stored, %d bytes written" % os.path.getsize(new),
            'mvdat: Cannot write file "%s". No space left on device.' % listed])
        self.assertEqual(open(listed, "rb").read(), before)
        self.assertEqual(sorted(os.listdir(mount)), ["accepted.list", "filler"])


if __name__ == "__main__":
    unittest.main()
