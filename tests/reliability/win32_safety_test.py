"""win32_safety_test.py MVDAT_EXE WINE_RUN LOCK_HOLDER: mvdat.exe under Wine against links below the output
folder (made with ln -s in the Z: drive, which Wine shows as a folder with the reparse-point
attribute), a folder above the output folder named like a device, Names whose components end
in blanks and dots, targets past MAX_PATH and past the component limit, two runs into one
folder, folders swapped for links while the run writes, an entry named like the lock file,
Ctrl-C while a run waits, an output folder that refuses the lock file, runs over one archive
at once, and repack and create of a folder that holds links to files outside it or whose
folders are swapped for links while they write.
"""
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import swap_folders_for_links  # noqa: E402

SWAP_ROUNDS = 5

MVDAT_EXE = WINE_RUN = LOCK_HOLDER = ""


def winpath(path):
    return "Z:" + os.path.realpath(path).replace("/", "\\")


def run(*args):
    return subprocess.run(["bash", WINE_RUN, MVDAT_EXE, *args], capture_output=True, timeout=300)


def hashes(names):
    out = run("hash").stdout if not names else subprocess.run(
        ["bash", WINE_RUN, MVDAT_EXE, "hash"], input=b"".join(n + b"\n" for n in names), capture_output=True,
        timeout=300, check=True).stdout
    return [int(line[:8], 16) for line in out.splitlines()]


class LockHolder:
    """Holds the output folder out as another run holds it (win32_lock_holder.exe), until
    released; a Ctrl-C of another program does not end that."""

    def __init__(self, out):
        self.proc = subprocess.Popen(["bash", WINE_RUN, LOCK_HOLDER, winpath(out)], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE)
        if self.proc.stdout.readline() != b"held\r\n":
            raise RuntimeError("win32_lock_holder does not hold %s" % out)

    def release(self):
        if not self.proc.stdin.closed:
            self.proc.communicate(b"", timeout=300)


def refuse_writes(folder):
    """Makes folder refuse new files, as a read-only share or an ACL does: immutable where the
    tests run as root (whom permission bits do not stop), without write permission otherwise;
    gives what undoes it."""
    if os.geteuid() == 0:
        subprocess.run(["chattr", "+i", folder], check=True)
        return lambda: subprocess.run(["chattr", "-i", folder], check=True)
    os.chmod(folder, 0o555)
    return lambda: os.chmod(folder, 0o755)


def archive_of(names, contents):
    """An archive whose entries are named by names, and its name list."""
    hs = hashes(names)
    at = 4 + 12 * len(names)
    records = []
    for h, c in zip(hs, contents):
        records.append(struct.pack("<III", h, at, len(c)))
        at += len(c)
    return struct.pack("<I", len(names)) + b"".join(records) + b"".join(contents), b"\r\n".join(names) + b"\r\n"


class Win32Safety(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="mvwin-")
        self.addCleanup(shutil.rmtree, self.root, True)

    def write_archive(self, names, contents, folder=None):
        """The archive of names and its name list, written into folder; their paths."""
        data, listed = archive_of(names, contents)
        archive, name_list = os.path.join(folder or self.root, "data.dat"), os.path.join(folder or self.root, "names.list")
        with open(archive, "wb") as f:
            f.write(data)
        with open(name_list, "wb") as f:
            f.write(listed)
        return archive, name_list

    def unpack(self, names, contents, folder=None):
        folder = folder or self.root
        archive, name_list = self.write_archive(names, contents, folder)
        out = os.path.join(folder, "out")
        return run("unpack", winpath(archive), "--names", winpath(name_list), "-o", winpath(out)), out

    def test_a_folder_link_below_the_output_folder_is_refused(self):
        outside, out = os.path.join(self.root, "outside"), os.path.join(self.root, "out")
        os.mkdir(outside)
        os.mkdir(out)
        os.symlink("../outside", os.path.join(out, "link"))
        done, _ = self.unpack([b"link\\x.txt", b"plain.txt"], [b"x", b"p"])
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn(b'Cannot create file "%s\\link\\x.txt". ' % winpath(out).encode(), done.stderr)
        self.assertEqual(os.listdir(outside), [])

    def test_a_folder_above_named_like_a_device_is_the_users_own(self):
        folder = os.path.join(self.root, "aux.d")
        os.mkdir(folder)
        done, out = self.unpack([b"a.txt"], [b"a"], folder)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(os.listdir(out), ["a.txt"])

    def test_components_are_made_as_windows_stores_them(self):
        done, out = self.unpack([b"dir \\x.txt", b"d. .\\y.txt. ", b"z\\ . \\w.txt"], [b"x", b"y", b"w"])
        self.assertEqual(done.returncode, 0, done.stderr)
        found = sorted(os.path.relpath(os.path.join(d, f), out) for d, _, fs in os.walk(out) for f in fs)
        self.assertEqual(found, ["d/y.txt", "dir/x.txt", "z/w.txt"])

    def test_targets_past_max_path_are_made_and_a_long_component_is_refused_with_nothing_made(self):
        deep = b"\\".join([b"f" * 60] * 4) + b"\\" + b"t" * 60  # a target of over 300 characters
        done, out = self.unpack([deep], [b"deep"])
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(out, deep.decode().replace("\\", "/")), "rb") as f:
            self.assertEqual(f.read(), b"deep")
        shutil.rmtree(out)
        done, out = self.unpack([b"a\\" + b"c" * 300], [b"c"])
        self.assertEqual(done.returncode, 1, done.stderr)
        # The system's text for ERROR_FILENAME_EXCED_RANGE: Windows' or Wine's wording.
        self.assertRegex(done.stderr, rb'\\c{300}". (The filename or extension is too long|File name is too long)\.')
        self.assertFalse(os.path.exists(os.path.join(out, "a")), "a folder made for the refused target")


    def test_a_second_run_into_the_same_folder_waits_for_the_first(self):
        # The first run holds the folder through its lock file (opened without sharing); once
        # that stands, a second run says it waits, and both end with the whole tree.
        names = [b"f%05d.bin" % i for i in range(3000)]
        archive, name_list = self.write_archive(names, [b"x" * 10] * len(names))
        out = os.path.join(self.root, "out")
        # Each run its own copy: a run holds its archive open with no other opener.
        shutil.copy(archive, archive + ".2")

        def command(archive):
            return ["bash", WINE_RUN, MVDAT_EXE, "unpack", winpath(archive), "--names", winpath(name_list), "-o",
                    winpath(out)]

        first = subprocess.Popen(command(archive), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        lock = os.path.join(out, ".mvdat-lock")
        while first.poll() is None and not os.path.exists(lock):
            pass
        self.assertIsNone(first.poll(), "the first run ended before the second started")
        second = subprocess.run(command(archive + ".2"), capture_output=True, timeout=300)
        first.communicate(timeout=300)
        self.assertEqual((first.returncode, second.returncode), (0, 0), second.stderr)
        self.assertIn(b'mvdat: Waiting for another run that writes into "%s\\"...' % winpath(out).encode(), second.stderr)
        self.assertIn(b"0 written, 3000 skipped as existing", second.stderr)
        self.assertEqual(len(os.listdir(out)), 3000, "the lock file goes with its handle")

    def test_a_name_of_100000_levels_is_refused_with_nothing_made(self):
        deep = b"\\".join([b"d"] * 100000) + b"\\x.bin"
        done, out = self.unpack([b"first.bin", deep], [b"f", b"x"])
        self.assertEqual(done.returncode, 1, done.stderr[-300:])
        self.assertRegex(done.stderr[-300:], rb'\\x\.bin". (The filename or extension is too long|File name is too long)\.')
        self.assertEqual(os.listdir(out), ["first.bin"])

    def test_folders_swapped_for_links_during_the_run_move_no_write_outside(self):
        # Many folders of many files; while the run writes, each folder it has made is renamed
        # and a link to the outside folder put in its place, as fast as the swapper can.
        names = [b"F%03d\\f%04d.bin" % (i // 40, i) for i in range(4000)]
        archive, name_list = self.write_archive(names, [b"s" * 4096] * len(names))
        landed = swaps = 0
        for round_ in range(SWAP_ROUNDS):
            outside, out = os.path.join(self.root, "outside%d" % round_), os.path.join(self.root, "out%d" % round_)
            os.mkdir(outside)
            os.mkdir(out)
            proc = subprocess.Popen(["bash", WINE_RUN, MVDAT_EXE, "unpack", winpath(archive), "--names",
                                     winpath(name_list), "-o", winpath(out)],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            swapped = swap_folders_for_links(proc, out, outside)
            proc.communicate(timeout=300)
            landed += sum(len(files) for _, _, files in os.walk(outside))
            swaps += len(swapped)
            self.assertGreater(len(swapped), 0, "the swapper had no folder to swap")
        print("\nswap rounds: %d, folders swapped: %d, files outside: %d" % (SWAP_ROUNDS, swaps, landed),
              file=sys.stderr)
        self.assertEqual(landed, 0, "files written outside the output folder")

    def test_an_entry_named_like_the_lock_file_is_its_create_error(self):
        # The run's own lock file stands there, opened without sharing: the entry cannot take
        # its place, and counts as no file that stands, since the lock file goes with the run.
        for made_before in (False, True):
            folder = os.path.join(self.root, "made_before" if made_before else "made_by_the_run")
            os.mkdir(folder)
            if made_before:
                os.mkdir(os.path.join(folder, "out"))
            done, out = self.unpack([b".MVDAT-lock", b"plain.txt"], [b"lock", b"p"], folder)
            self.assertEqual(done.returncode, 1, done.stderr)
            self.assertRegex(done.stderr, re.escape(b'Cannot create file "%s\\.MVDAT-lock". ' % winpath(out).encode()) +
                             rb'(The process cannot access the file because it is being used by another process'
                             rb'|Sharing violation)\.')
            self.assertNotRegex(done.stderr, rb"[1-9] skipped as existing|[1-9] not written")
            self.assertEqual(os.listdir(out), [])

    def test_repack_reads_no_file_through_a_file_link_in_the_folder(self):
        # Links made with ln -s, which Wine lists as the files they lead to: one at an entry's
        # place, one that --add would add. Each is a warning; neither file outside is read.
        archive, name_list = self.write_archive([b"a.txt", b"b.txt"], [b"aaaa", b"bbbb"])
        outside, folder, new = (os.path.join(self.root, n) for n in ("outside.txt", "dir", "new.dat"))
        with open(outside, "wb") as f:
            f.write(b"OUTSIDE")
        os.mkdir(folder)
        with open(os.path.join(folder, "b.txt"), "wb") as f:
            f.write(b"changed")
        os.symlink("../outside.txt", os.path.join(folder, "a.txt"))
        os.symlink("../outside.txt", os.path.join(folder, "extra.txt"))
        done = run("repack", winpath(archive), winpath(folder), "-o", winpath(new), "--names", winpath(name_list),
                   "--add")
        self.assertEqual(done.returncode, 0, done.stderr)
        for name in (b"a.txt", b"extra.txt"):
            self.assertIn(b'warning: "%s" is a symbolic link; not read' % name, done.stderr)
        self.assertIn(b"1 entries kept, 1 replaced, 0 added", done.stderr)
        with open(new, "rb") as f:
            written = f.read()
        self.assertNotIn(b"OUTSIDE", written)
        self.assertIn(b"aaaa", written)

    def test_repack_and_create_read_nothing_through_folders_swapped_for_links_while_they_write(self):
        # Once the plan stands and the run starts writing NEW (its folder of temporaries appears
        # beside NEW), the run is stopped, every folder of DIR is renamed and an ln -s link to an
        # outside folder, whose file has the planned size, put in its place, and the run goes on.
        # NEW then holds DIR's bytes, or the run refuses what it finds (Wine opens below a folder
        # handle by the path the folder was opened by, which now leads through the link); never
        # the outside bytes.
        folders = 200
        names = [b"F%03d\\f.bin" % k for k in range(folders)]
        archive, name_list = self.write_archive(names, [b"-" * 1000] * folders)
        folder, outside, out = (os.path.join(self.root, n) for n in ("dir", "outside", "out"))
        os.mkdir(outside)
        os.mkdir(out)
        with open(os.path.join(outside, "f.bin"), "wb") as f:
            f.write(b"O" * 1000)
        for k in range(folders):
            os.makedirs(os.path.join(folder, "F%03d" % k))
            with open(os.path.join(folder, "F%03d" % k, "f.bin"), "wb") as f:
                f.write((b"%03d" % k) * 333 + b"!")
        commands = {"repack": lambda to: ["repack", winpath(archive), winpath(folder), "-o", winpath(to), "--names",
                                          winpath(name_list)],
                    "create": lambda to: ["create", winpath(folder), "-o", winpath(to)]}
        for command, args in commands.items():
            expected, new = os.path.join(self.root, command + ".dat"), os.path.join(out, command + ".dat")
            made = run(*args(expected))
            self.assertEqual(made.returncode, 0, made.stderr)
            # wine-run.sh and wine exec the program: the process started is the program's.
            proc = subprocess.Popen(["bash", WINE_RUN, MVDAT_EXE, *args(new)], stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            self.addCleanup(lambda p=proc: p.poll() is not None or p.kill())
            while proc.poll() is None and not any(n.startswith(".mvdat-") for n in os.listdir(out)):
                pass
            proc.send_signal(signal.SIGSTOP)
            for k in range(folders):
                level = os.path.join(folder, "F%03d" % k)
                os.rename(level, level + ".moved")
                os.symlink(outside, level)
            proc.send_signal(signal.SIGCONT)
            err = proc.communicate(timeout=300)[1]
            print("\n%s with folders swapped under Wine: exit status %d" % (command, proc.returncode), file=sys.stderr)
            if proc.returncode == 0:
                with open(new, "rb") as h, open(expected, "rb") as e:
                    self.assertEqual(h.read(), e.read(), command + ": NEW holds other bytes than DIR's")
            else:
                self.assertEqual(proc.returncode, 1, err)
                self.assertRegex(err, rb'Cannot open file "[^"]*\\f\.bin"\. ')
                self.assertFalse(os.path.exists(new), command)
            for k in range(folders):
                level = os.path.join(folder, "F%03d" % k)
                os.remove(level)
                os.rename(level + ".moved", level)

    def waiting_run(self):
        """An unpack of one entry into a folder that a LockHolder holds: the holder, the run once
        it said that it waits, the archive and its list, and the folder."""
        archive, name_list = self.write_archive([b"a.txt"], [b"a"])
        out = os.path.join(self.root, "out")
        os.mkdir(out)
        holder = LockHolder(out)
        self.addCleanup(holder.release)
        proc = subprocess.Popen(["bash", WINE_RUN, MVDAT_EXE, "unpack", winpath(archive), "--names",
                                 winpath(name_list), "-o", winpath(out)], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.assertTrue(proc.stderr.readline().startswith(b"mvdat: Waiting for another run"))
        return holder, proc, (archive, name_list), out

    def test_repack_and_create_refuse_a_device_name_as_new(self):
        archive, name_list = self.write_archive([b"a.txt"], [b"a"])
        folder = os.path.join(self.root, "dir")
        os.mkdir(folder)
        commands = {"repack": lambda new: ["repack", winpath(archive), winpath(folder), "-o", new, "--names",
                                           winpath(name_list)],
                    "create": lambda new: ["create", winpath(folder), "-o", new]}
        for command in commands:
            for device in ("NUL", "con.dat"):
                done = subprocess.run(["bash", WINE_RUN, MVDAT_EXE, *commands[command](device)], capture_output=True,
                                      timeout=300, cwd=self.root)
                self.assertEqual(done.returncode, 1, (command, done.stderr))
                self.assertEqual(done.stderr, b'mvdat: Cannot open file "%s". Not a regular file.\r\n' % device.encode())
        self.assertEqual(sorted(os.listdir(self.root)), ["data.dat", "dir", "names.list"])

    def test_ctrl_c_ends_the_wait_for_another_run_with_nothing_written(self):
        holder, proc, _, out = self.waiting_run()
        proc.send_signal(signal.SIGINT)  # Wine gives the program a Ctrl-C of its console
        rest = proc.communicate(timeout=300)[1]
        self.assertEqual(proc.returncode, 130, rest)
        self.assertIn(b"interrupted.\r\n0 entries listed, 0 written", rest)
        self.assertEqual(os.listdir(out), [".mvdat-lock"], "the other run's lock file alone")
        holder.release()
        self.assertEqual(os.listdir(out), [], "the other run held on to the end")

    def test_an_output_folder_that_refuses_the_lock_file_is_unpacked_without_it(self):
        # A folder where no file can be made: with every file standing the run is all skips;
        # with one missing, that entry is the create error. Neither waits for another run.
        names = [b"a.txt", b"b.txt", b"c.txt"]
        archive, name_list = self.write_archive(names, [b"a", b"b", b"c"])
        for missing in (None, b"b.txt"):
            out = os.path.join(self.root, "out-%s" % missing)
            os.mkdir(out)
            for name in names:
                if name != missing:
                    with open(os.path.join(out, name.decode()), "wb") as f:
                        f.write(b"old")
            self.addCleanup(refuse_writes(out))
            done = run("unpack", winpath(archive), "--names", winpath(name_list), "-o", winpath(out))
            self.assertNotIn(b"Waiting", done.stderr)
            if missing is None:
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(b"3 entries listed, 0 written, 3 skipped as existing", done.stderr)
            else:
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(b'Cannot create file "%s\\b.txt". ' % winpath(out).encode(), done.stderr)
            self.assertEqual(sorted(os.listdir(out)), sorted(n.decode() for n in names if n != missing))

    def test_runs_over_one_archive_at_once_read_it_one_at_a_time(self):
        # The first run holds the archive, opened without sharing, while it waits for its output
        # folder; two more runs of the same archive fail at once with the sharing violation.
        holder, first, (archive, name_list), out = self.waiting_run()
        for k in (2, 3):
            other = run("unpack", winpath(archive), "--names", winpath(name_list), "-o",
                        winpath(os.path.join(self.root, "out%d" % k)))
            self.assertEqual(other.returncode, 1, other.stderr)
            self.assertRegex(other.stderr, re.escape(b'mvdat: %s: Cannot open file "%s". ' % (
                winpath(archive).encode(), winpath(archive).encode())) +
                rb'(The process cannot access the file because it is being used by another process|Sharing violation)\.')
            self.assertFalse(os.path.exists(os.path.join(self.root, "out%d" % k)))
        holder.release()
        rest = first.communicate(timeout=300)[1]
        self.assertEqual(first.returncode, 0, rest)
        self.assertEqual(sorted(os.listdir(out)), ["a.txt"])


if __name__ == "__main__":
    MVDAT_EXE, WINE_RUN, LOCK_HOLDER = sys.argv[1], sys.argv[2], sys.argv[3]
    unittest.main(argv=sys.argv[:1], verbosity=2)
