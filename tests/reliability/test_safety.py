"""test_safety.py: mvdat against the machine around the run: links below the output folder
(standing and swapped in during the run), other runs into the same folder, Names deeper than
the system allows, files that look like temporaries, repack killed and interrupted, and repack
run inside the folder it reads.
"""
import os
import random
import resource
import shutil
import signal
import stat
import subprocess
import threading
import unittest

import support
from support import tree, unpack, write

ROUNDS = 20          # a failing and a good run into one folder at once
REPACK_KILLS = 20
REPACK_INTERRUPTS = 4
INTERRUPTS = 4       # of unpack, at steps spread over its run
DEEP_LEVELS = 100000


def fixture_of(names, sizes, seed=5):
    return support.Fixture([n.encode() if isinstance(n, str) else n for n in names], sizes, seed=seed)


def temporaries(folder):
    return sorted(n for n in os.listdir(folder) if n.startswith(".mvdat-") and n.endswith(".tmp"))


def written_temporary(folder):
    """True when a temporary in folder holds some bytes."""
    for name in temporaries(folder):
        try:
            if os.path.getsize(os.path.join(folder, name)) > 0:
                return True
        except FileNotFoundError:
            pass
    return False


class Links(support.SandboxTest):
    def test_a_link_where_a_folder_goes_is_the_create_error_and_nothing_lands_outside(self):
        f = fixture_of(["link\\x.txt", "link\\deeper\\y.txt", "plain.txt"], [10, 20, 30])
        write(self.archive, f.archive)
        write(self.names, f.list_bytes)
        outside, out = self.box.path("outside"), self.box.path("out")
        os.mkdir(outside)
        os.mkdir(out)
        os.symlink("../outside", os.path.join(out, "link"))
        done = unpack(self.archive, self.names, out)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn(b'Cannot create file "%s/link/x.txt". Too many levels of symbolic links.' % out.encode(),
                      done.stderr)
        self.assertEqual(os.listdir(outside), [])
        self.assertTrue(os.path.islink(os.path.join(out, "link")), "the link stays as it was")

    def test_a_link_where_the_file_goes_is_a_skip_and_nothing_is_written_through_it(self):
        f = fixture_of(["a.txt", "b.txt"], [10, 20])
        write(self.archive, f.archive)
        write(self.names, f.list_bytes)
        outside, out = self.box.path("outside.txt"), self.box.path("out")
        write(outside, b"mine")
        os.mkdir(out)
        os.symlink(outside, os.path.join(out, "a.txt"))
        done = unpack(self.archive, self.names, out)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"1 written, 1 skipped as existing", done.stderr)
        with open(outside, "rb") as h:
            self.assertEqual(h.read(), b"mine")

    def test_the_output_folder_itself_may_be_a_link(self):
        f = fixture_of(["d\\a.txt"], [10])
        write(self.archive, f.archive)
        write(self.names, f.list_bytes)
        real, link = self.box.path("real"), self.box.path("link")
        os.mkdir(real)
        os.symlink(real, link)
        done = unpack(self.archive, self.names, link)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(set(tree(real)), {"d/a.txt"})

    def test_folders_swapped_for_links_during_the_run_move_no_write_outside(self):
        # Many folders of many files; while the run writes, each folder it has made is renamed
        # and a link to the outside folder put in its place, as fast as the swapper can.
        names = ["F%03d\\f%03d.bin" % (i // 40, i) for i in range(4000)]
        f = fixture_of(names, [4096] * len(names), seed=9)
        write(self.archive, f.archive)
        write(self.names, f.list_bytes)
        landed = 0
        for round_ in range(5):
            outside, out = self.box.path("outside%d" % round_), self.box.path("out%d" % round_)
            os.mkdir(outside)
            os.mkdir(out)
            proc = subprocess.Popen([support.MVDAT, "unpack", self.archive, "--names", self.names, "-o", out],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            swapped = support.swap_folders_for_links(proc, out, outside)
            proc.communicate(timeout=support.RUN_TIMEOUT)
            landed += len(os.listdir(outside))
            self.assertGreater(len(swapped), 0, "the swapper had no folder to swap")
        self.assertEqual(landed, 0, "files written outside the output folder")


class TakingTurns(support.SandboxTest):
    def test_a_failing_and_a_good_run_into_one_folder_lose_nothing_that_was_reported(self):
        # The good archive's entries, and a bad archive of the same entries whose last one
        # reaches past the end: its failure undoes what it wrote ahead, never the good run's.
        names = ["S%d\\f%03d.bin" % (i % 5, i) for i in range(300)]
        good = fixture_of(names, [3000] * len(names), seed=11)
        write(self.names, good.list_bytes)
        write(self.archive, good.archive)
        bad_path = self.box.path("bad.dat")
        bad = bytearray(good.archive)
        h, offset, size = good.records[-1]
        bad[4 + 12 * 299:16 + 12 * 299] = support.table([(h, offset, size + 10 ** 6)])[4:]
        write(bad_path, bytes(bad))
        clean = self.clean_tree()
        after_good = 0
        for round_ in range(ROUNDS):
            out = self.box.path("out%d" % round_)
            start = threading.Barrier(2)
            results = {}

            def run(which, archive):
                start.wait()
                results[which] = unpack(archive, self.names, out)

            threads = [threading.Thread(target=run, args=w) for w in (("good", self.archive), ("bad", bad_path))]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            self.assertEqual(results["good"].returncode, 0, results["good"].stderr)
            # After the good run the bad one finds every file standing and reads nothing.
            if results["bad"].returncode == 0:
                self.assertIn(b"0 written, 300 skipped as existing", results["bad"].stderr)
                after_good += 1
            else:
                self.assertEqual(results["bad"].returncode, 1, results["bad"].stderr)
            self.assertEqual(tree(out), clean, "round %d: the good run's tree is not whole" % round_)
        self.assertLess(after_good, ROUNDS, "the bad run never went first: nothing was tried")

    def waiting_run(self):
        """An unpack of one entry into a folder that another holder of its lock holds: the
        holder (released by a line on its input, or at the end of the test), the run once it
        said that it waits, and the folder."""
        f = fixture_of(["a.txt"], [10])
        write(self.archive, f.archive)
        write(self.names, f.list_bytes)
        out = self.box.path("out")
        os.mkdir(out)
        holder = subprocess.Popen(["flock", out, "sh", "-c", "echo held; read line"], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE)
        self.addCleanup(lambda: holder.stdin.closed or holder.communicate(b"\n"))
        self.assertEqual(holder.stdout.readline(), b"held\n")
        proc = subprocess.Popen([support.MVDAT, "unpack", self.archive, "--names", self.names, "-o", out],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        said = proc.stderr.readline()
        self.assertEqual(said, b'mvdat: Waiting for another run that writes into "%s/"...\n' % out.encode())
        return holder, proc, out

    def test_a_second_run_says_it_waits_and_waits(self):
        holder, proc, out = self.waiting_run()
        self.assertEqual(os.listdir(out), [], "nothing written while the other holds the folder")
        holder.communicate(b"\n")
        rest = proc.communicate(timeout=support.RUN_TIMEOUT)[1]
        self.assertEqual(proc.returncode, 0, rest)
        self.assertEqual(set(tree(out)), {"a.txt"})

    def test_ctrl_c_ends_the_wait_with_nothing_written(self):
        _, proc, out = self.waiting_run()
        proc.send_signal(signal.SIGINT)
        # While the other run still holds the folder.
        rest = proc.communicate(timeout=support.RUN_TIMEOUT)[1]
        self.assertEqual(proc.returncode, 130, rest)
        self.assertEqual(rest.decode().splitlines(), [
            support.archive_error(self.archive, "interrupted."),
            "0 entries listed, 0 written, 0 skipped as existing, 0 not written (Name of an earlier entry), "
            f"0 bytes written into {out}/"])
        self.assertEqual(os.listdir(out), [])


class DeepNames(support.SandboxTest):
    def test_a_name_of_100000_levels_is_the_create_error_with_nothing_made_on_a_small_stack(self):
        deep = b"\\".join([b"d"] * DEEP_LEVELS) + b"\\x.bin"
        f = fixture_of([b"first.bin", deep], [10, 10])
        write(self.archive, f.archive)
        write(self.names, f.list_bytes)
        out = self.box.path("out")

        def small_stack():
            resource.setrlimit(resource.RLIMIT_STACK, (1024 * 1024, resource.getrlimit(resource.RLIMIT_STACK)[1]))

        done = subprocess.run([support.MVDAT, "unpack", self.archive, "--names", self.names, "-o", out],
                              capture_output=True, timeout=support.RUN_TIMEOUT, preexec_fn=small_stack)
        self.assertEqual(done.returncode, 1, done.stderr[-300:])
        self.assertIn(b'/x.bin". File name too long.\n', done.stderr[-300:])
        self.assertEqual(sorted(os.listdir(out)), ["first.bin"], "no folder made for the deep Name")


class Temporaries(support.SandboxTest):
    def test_an_entry_named_like_a_temporary_outlives_the_sweep(self):
        env = support.with_preload(support.preload("no_tmpfile.c"))
        looks_stale = ".mvdat-999999-0123456789abcdef.tmp"
        f = fixture_of([looks_stale, "other.bin"], [10, 20])
        write(self.archive, f.archive)
        write(self.names, f.list_bytes)
        out = self.box.path("out")
        self.assertEqual(unpack(self.archive, self.names, out, env=env).returncode, 0)
        os.unlink(os.path.join(out, "other.bin"))
        # A later run writes named temporaries into that folder, and sweeps it first.
        done = unpack(self.archive, self.names, out, env=env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(sorted(os.listdir(out)), [looks_stale, "other.bin"])


    def test_interrupted_unpacks_remove_their_temporaries(self):
        # Named temporaries (no unnamed files), and the signal sent at a step of the run's work.
        names = ["S%d\\f%03d.bin" % (i % 3, i) for i in range(200)]
        f = fixture_of(names, [70000] * len(names), seed=13)
        write(self.archive, f.archive)
        write(self.names, f.list_bytes)
        named = support.with_preload(support.preload("no_tmpfile.c"))
        counting = support.with_preload(support.preload("signal_at_step.c"), named)
        counting["MV_STEPS_FILE"] = self.box.path("steps")
        self.assertEqual(unpack(self.archive, self.names, self.box.path("counted"), env=counting).returncode, 0)
        with open(self.box.path("steps")) as h:
            steps = int(h.read())
        for k, (how, status) in enumerate(((signal.SIGINT, 130), (signal.SIGTERM, 143)) * (INTERRUPTS // 2)):
            out = self.box.path("out%d" % k)
            step = steps * (k + 1) // (INTERRUPTS + 1)
            done = unpack(self.archive, self.names, out, env=support.signalled_at_step(step, how, counting))
            self.assertEqual(done.returncode, status, done.stderr)
            left = [p for p in tree(out) if support.is_temporary(os.path.basename(p))]
            self.assertEqual(left, [], "interrupt %d at step %d of %d" % (k, step, steps))


class RepackSafety(support.SandboxTest):
    def setUp(self):
        super().setUp()
        self.folder = self.box.path("data")
        done = unpack(self.archive, self.names, self.folder)
        self.assertEqual(done.returncode, 0, done.stderr)

    def repack(self, *args, cwd=None, timeout=support.RUN_TIMEOUT):
        return subprocess.run([support.MVDAT, "repack", *args, "--names", self.names], capture_output=True,
                              timeout=timeout, cwd=cwd, stdin=subprocess.DEVNULL)

    def big_original(self):
        # Large enough that a kill or an interrupt finds the new archive being written.
        rng = random.Random(3)
        big = fixture_of(["big%d.bin" % i for i in range(8)], [8 * 1024 * 1024] * 8, seed=3)
        write(self.archive, big.archive)
        write(self.names, big.list_bytes)
        shutil.rmtree(self.folder)
        os.mkdir(self.folder)
        write(os.path.join(self.folder, "big0.bin"), rng.randbytes(1000))
        return big

    def stop_while_writing(self, how, creating=False):
        new = self.box.path("new.dat")
        words = (["create", self.folder, "-o", new] if creating else
                 ["repack", self.archive, self.folder, "-o", new, "--names", self.names])
        proc = subprocess.Popen([support.MVDAT, *words], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        # Stopped once the temporary is being written: it has its mark from then on (a kill
        # between its creation and its mark would leave an unmarked one, which no sweep takes).
        while proc.poll() is None and not written_temporary(self.box.root):
            pass
        proc.send_signal(how)
        proc.communicate(timeout=support.RUN_TIMEOUT)
        return proc.returncode

    def test_killed_repacks_leave_temporaries_that_the_next_repack_sweeps(self):
        self.big_original()
        stopped = 0
        for _ in range(REPACK_KILLS):
            if self.stop_while_writing(signal.SIGKILL) == -signal.SIGKILL:
                stopped += 1
        self.assertGreater(stopped, REPACK_KILLS // 2)
        self.assertGreater(len(temporaries(self.box.root)), 0, "no kill found a temporary")
        done = self.repack(self.archive, self.folder, "-o", self.box.path("new.dat"))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(temporaries(self.box.root), [], "the kills' temporaries are swept")

    def test_a_repack_killed_at_any_step_leaves_only_temporaries_that_the_sweep_takes(self):
        # Killed before each step of its run in turn, the creation of its temporary included:
        # whatever a kill leaves carries the run's mark, and the next repack removes it.
        new = self.box.path("new.dat")
        counting = support.with_preload(support.preload("signal_at_step.c"))
        counting["MV_STEPS_FILE"] = self.box.path("steps")
        args = [support.MVDAT, "repack", self.archive, self.folder, "-o", new, "--names", self.names]
        done = subprocess.run(args, capture_output=True, timeout=support.RUN_TIMEOUT, env=counting)
        self.assertEqual(done.returncode, 0, done.stderr)
        os.unlink(new)
        with open(self.box.path("steps")) as h:
            steps = int(h.read())
        left_by_kills = 0
        for step in range(1, steps + 1):
            killed = subprocess.run(args, capture_output=True, timeout=support.RUN_TIMEOUT,
                                    env=support.signalled_at_step(step, signal.SIGKILL, counting))
            self.assertEqual(killed.returncode, -signal.SIGKILL, "step %d of %d" % (step, steps))
            self.assertEqual(support.unmarked_empty_temporaries(self.box.root), [], "kill at step %d" % step)
            left_by_kills += len(temporaries(self.box.root))
        self.assertGreater(left_by_kills, 0, "no kill came while the temporary was written")
        done = subprocess.run(args, capture_output=True, timeout=support.RUN_TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(temporaries(self.box.root), [], "the kills' temporaries are swept")

    def test_interrupted_repacks_remove_their_temporary(self):
        self.big_original()
        for how, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143)) * (REPACK_INTERRUPTS // 2):
            self.assertEqual(self.stop_while_writing(how), status)
            self.assertEqual(temporaries(self.box.root), [])
            self.assertFalse(os.path.exists(self.box.path("new.dat")))

    def test_interrupted_creates_remove_their_temporary(self):
        # The archive of a folder is written as repack writes its new one, and goes the same way.
        rng = random.Random(4)
        for i in range(8):
            write(os.path.join(self.folder, "big%d.bin" % i), rng.randbytes(8 * 1024 * 1024))
        for how, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143)) * (REPACK_INTERRUPTS // 2):
            self.assertEqual(self.stop_while_writing(how, creating=True), status)
            self.assertEqual(temporaries(self.box.root), [])
            self.assertFalse(os.path.exists(self.box.path("new.dat")))

    @unittest.skipUnless(support.IS_ROOT and shutil.which("unshare"), "a PID namespace needs root and unshare")
    def test_a_repack_in_another_pid_namespace_keeps_its_temporary_while_it_lives(self):
        # Run A, in a PID namespace of its own as in a container, stops itself once its temporary
        # is written (before its fsync). Run B, outside, writes beside it and sweeps: the process
        # that A's mark names is none of B's, but A holds its temporary, so B leaves it. Killed,
        # A holds it no longer, and B's sweep takes it.
        new_a, new_b = self.box.path("a.dat"), self.box.path("b.dat")
        stopping = support.with_preload(support.preload("signal_at_step.c"))
        stopping.update(MV_SIGNAL_BEFORE="fsync", MV_SIGNAL=str(int(signal.SIGSTOP)))
        for a_lives in (True, False):
            # A shell as the namespace's first process, which takes no signal from inside it.
            a = subprocess.Popen(["unshare", "--pid", "--fork", "--mount-proc", "sh", "-c", '"$@"; exit $?', "sh",
                                  support.MVDAT, "repack", self.archive, self.folder, "-o", new_a, "--names",
                                  self.names], stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, env=stopping)
            self.addCleanup(support.end_process_tree, a)
            run_a = support.stopped_descendant(a.pid, os.path.basename(support.MVDAT))
            left = temporaries(self.box.root)
            self.assertEqual(len(left), 1, "A's temporary, written and marked")
            if not a_lives:
                os.kill(run_a, signal.SIGKILL)
                a.communicate(timeout=support.RUN_TIMEOUT)
            done = self.repack(self.archive, self.folder, "-o", new_b)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(temporaries(self.box.root), left if a_lives else [])
            if a_lives:
                os.kill(run_a, signal.SIGCONT)
                err = a.communicate(timeout=support.RUN_TIMEOUT)[1]
                self.assertEqual(a.returncode, 0, err)
                with open(new_a, "rb") as ha, open(new_b, "rb") as hb:
                    self.assertEqual(ha.read(), hb.read())
                os.unlink(new_a)
            os.unlink(new_b)

    def test_add_inside_the_folder_never_adds_the_archive_itself(self):
        inside = os.path.join(self.folder, "data.dat")
        shutil.copy(self.archive, inside)
        before = os.path.getsize(inside)
        done = self.repack("data.dat", ".", "-o", "./data.dat", "--add", cwd=self.folder)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b" 0 added", done.stderr)
        self.assertEqual(os.path.getsize(inside), before)

    def test_add_never_adds_the_temporary_that_a_killed_repack_left_in_the_folder(self):
        # NEW inside the folder: a kill late in the run leaves its marked temporary there.
        args = [support.MVDAT, "repack", self.archive, ".", "-o", "./new.dat", "--names", self.names]
        counting = support.with_preload(support.preload("signal_at_step.c"))
        counting["MV_STEPS_FILE"] = self.box.path("steps")
        done = subprocess.run(args, capture_output=True, timeout=support.RUN_TIMEOUT, env=counting, cwd=self.folder)
        self.assertEqual(done.returncode, 0, done.stderr)
        os.unlink(os.path.join(self.folder, "new.dat"))
        with open(self.box.path("steps")) as h:
            steps = int(h.read())
        for step in range(steps, 0, -1):
            subprocess.run(args, capture_output=True, timeout=support.RUN_TIMEOUT, cwd=self.folder,
                           env=support.signalled_at_step(step, signal.SIGKILL, counting))
            if os.path.exists(os.path.join(self.folder, "new.dat")):
                os.unlink(os.path.join(self.folder, "new.dat"))  # killed after its rename
            if temporaries(self.folder):
                break
        left = temporaries(self.folder)
        self.assertEqual(len(left), 1, "a kill left the temporary in the folder")
        done = self.repack(self.archive, self.folder, "-o", self.box.path("other.dat"), "--add")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b" 0 added", done.stderr)
        self.assertNotIn(left[0].encode(), done.stderr)

    def test_links_and_pipes_in_the_folder_are_never_read(self):
        os.symlink("/etc/passwd", os.path.join(self.folder, "passwd"))
        first = os.path.join(self.folder, "first.bin")
        os.unlink(first)
        os.mkfifo(first)
        done = self.repack(self.archive, self.folder, "-o", self.box.path("new.dat"), "--add", timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b'mvdat: warning: "passwd" is a symbolic link; not read', done.stderr)
        self.assertIn(b'mvdat: warning: "first.bin" is not a plain file; not read', done.stderr)
        self.assertIn(b" 0 added", done.stderr)

    def test_new_that_is_no_regular_file_is_refused_before_anything_is_written(self):
        # A pipe, a device (root alone makes one: a copy of /dev/null's node inside the sandbox)
        # and a link to a pipe: each stays as it was, and no temporary is left beside it.
        nodes = self.box.path("nodes")
        os.mkdir(nodes)
        fifo = os.path.join(nodes, "fifo")
        os.mkfifo(fifo)
        link = os.path.join(nodes, "link")
        os.symlink("fifo", link)
        cases = [(fifo, stat.S_ISFIFO), (link, stat.S_ISFIFO)]
        if support.IS_ROOT:
            device = os.path.join(nodes, "null")
            os.mknod(device, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
            cases.append((device, stat.S_ISCHR))
        for new, kind in cases:
            done = self.repack(self.archive, self.folder, "-o", new, timeout=30)
            self.assertEqual(done.returncode, 1, done.stderr)
            self.assertEqual(done.stderr, b'mvdat: Cannot open file "%s". Not a regular file.\n' % new.encode())
            self.assertTrue(kind(os.stat(new).st_mode), "%s is no longer what it was" % new)
        self.assertTrue(os.path.islink(link))
        self.assertEqual(temporaries(nodes), [])

    def test_folders_swapped_for_links_while_repack_runs_are_not_read_through(self):
        # Stopped once its plan stands (before its temporary is marked), repack finds each folder
        # of DIR renamed and a link to an outside folder in its place, whose files have the
        # planned sizes; mvdat create as well. Each case runs with at most 64 open files, so that its walk keeps the
        # handles of 32 folders: with 3 folders it reads them all from their held handles, wherever
        # they went; with 100 it opens the folders past those again from DIR's handle, meets the
        # links and refuses them. Never a byte from outside.
        outside = self.box.path("outside")
        os.mkdir(outside)
        write(os.path.join(outside, "f.bin"), b"O" * 1000)
        stopping = support.with_preload(support.preload("signal_at_step.c"))
        stopping.update(MV_SIGNAL_BEFORE="fsetxattr", MV_SIGNAL=str(int(signal.SIGSTOP)))

        def few_open_files():
            resource.setrlimit(resource.RLIMIT_NOFILE, (64, 64))

        # repack and create read DIR through the one walk: each writes NEW from the same files.
        commands = {"repack": lambda to: [support.MVDAT, "repack", self.archive, self.folder, "-o", to,
                                          "--names", self.names],
                    "create": lambda to: [support.MVDAT, "create", self.folder, "-o", to]}
        for command, folders, status in (("repack", 3, 0), ("repack", 100, 1), ("create", 3, 0), ("create", 100, 1)):
            names = ["F%03d\\f.bin" % k for k in range(folders)]
            f = fixture_of(names, [1000] * folders, seed=21)
            write(self.archive, f.archive)
            write(self.names, f.list_bytes)
            shutil.rmtree(self.folder)
            self.assertEqual(unpack(self.archive, self.names, self.folder).returncode, 0)
            for k in range(folders):
                write(os.path.join(self.folder, "F%03d" % k, "f.bin"), (b"%03d" % k) * 333 + b"!")
            case = "%s of %d folders" % (command, folders)
            expected, new = self.box.path("expected.dat"), self.box.path("new.dat")
            for path in (expected, new):
                if os.path.exists(path):
                    os.remove(path)
            made = subprocess.run(commands[command](expected), capture_output=True, stdin=subprocess.DEVNULL,
                                  timeout=support.RUN_TIMEOUT)
            self.assertEqual(made.returncode, 0, made.stderr)
            proc = subprocess.Popen(commands[command](new), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, env=stopping, preexec_fn=few_open_files)
            self.addCleanup(support.end_process_tree, proc)
            self.assertTrue(os.WIFSTOPPED(support.wait_stopped_or_ended(proc.pid)), case + " ended before its write")
            for k in range(folders):
                folder = os.path.join(self.folder, "F%03d" % k)
                os.rename(folder, folder + ".moved")
                os.symlink(outside, folder)
            proc.send_signal(signal.SIGCONT)
            err = proc.communicate(timeout=support.RUN_TIMEOUT)[1]
            self.assertEqual(proc.returncode, status, case + ": " + err.decode(errors="replace"))
            if status == 0:
                with open(new, "rb") as h, open(expected, "rb") as e:
                    self.assertEqual(h.read(), e.read(), case + ": NEW holds other bytes than DIR's")
            else:
                self.assertRegex(err, rb'Cannot open file "[^"]*/F\d{3}/f\.bin"\. Too many levels of symbolic links')
                self.assertFalse(os.path.exists(new), case)
            for k in range(folders):
                folder = os.path.join(self.folder, "F%03d" % k)
                os.remove(folder)
                os.rename(folder + ".moved", folder)

    def test_the_folder_itself_may_be_a_link(self):
        # As unpack's output folder may be: resolved once, then read as the folder it leads to.
        # A link to a file is no folder to repack from.
        write(os.path.join(self.folder, "first.bin"), b"changed")
        link, file_link = self.box.path("link"), self.box.path("file-link")
        os.symlink("data", link)
        os.symlink("data.dat", file_link)
        done = self.repack(self.archive, link, "-o", self.box.path("new.dat"))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"59 entries kept, 1 replaced", done.stderr)
        done = self.repack(self.archive, file_link, "-o", self.box.path("other.dat"))
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(done.stderr, b'mvdat: No folder "%s" to repack from.\n' % file_link.encode())
        self.assertFalse(os.path.exists(self.box.path("other.dat")))
        # mvdat create reads DIR as repack does.
        created = subprocess.run([support.MVDAT, "create", link, "-o", self.box.path("made.dat")], capture_output=True,
                                 stdin=subprocess.DEVNULL, timeout=support.RUN_TIMEOUT)
        self.assertEqual(created.returncode, 0, created.stderr)
        self.assertIn(b"60 files stored", created.stderr)
        created = subprocess.run([support.MVDAT, "create", file_link, "-o", self.box.path("other.dat")],
                                 capture_output=True, stdin=subprocess.DEVNULL, timeout=support.RUN_TIMEOUT)
        self.assertEqual((created.returncode, created.stderr), (1, b'mvdat: No folder "%s" to pack.\n' % file_link.encode()))
        self.assertFalse(os.path.exists(self.box.path("other.dat")))

    def test_new_through_a_link_writes_its_target_and_keeps_the_link_and_the_mode(self):
        os.chmod(self.archive, 0o600)
        link = self.box.path("link.dat")
        os.symlink("data.dat", link)
        write(os.path.join(self.folder, "first.bin"), b"changed")
        done = self.repack(link, self.folder, "-o", link)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(os.path.islink(link))
        self.assertEqual(os.stat(self.archive).st_mode & 0o777, 0o600)
        self.assertIn(b"1 replaced", done.stderr)


if __name__ == "__main__":
    unittest.main()
