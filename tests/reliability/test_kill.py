"""test_kill.py: mvdat unpack killed with SIGKILL at random moments, then run to the end.

After every kill each file that stands under a real name is complete; once a run completes
the tree equals a clean run's byte for byte and no temporary file is left.
"""
import os
import random
import signal
import subprocess
import time
import unittest

import support
from support import tree, unpack

KILLS = 20


def kill_fixture():
    rng = random.Random(7)
    entries = 3000
    names = [("Pack%d\\Sub%d\\item%04d.bin" % (i % 7, i % 3, i)).encode() for i in range(entries)]
    sizes = [rng.choice([0, 10, 700, 4000, 20000, 61440, 70000]) for _ in range(entries)]
    return support.Fixture(names, sizes, seed=7, unknown=5)


class Kill(support.SandboxTest):
    @classmethod
    def setUpClass(cls):
        cls.fixture = kill_fixture()
        super().setUpClass()

    def test_killed_runs_leave_only_complete_files_and_the_next_run_completes_the_set(self):
        self.kill_and_complete(KILLS, env=None)

    def test_without_unnamed_files_no_temporary_outlives_a_kill(self):
        # Where the file system cannot make unnamed files, an entry is written under a hidden
        # temporary name; a kill during that write leaves the temporary, and the next run that
        # writes into that folder removes it (its process is gone).
        shim = self.box.path("no_tmpfile.so")
        here = os.path.dirname(os.path.abspath(__file__))
        subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", shim, os.path.join(here, "no_tmpfile.c"), "-ldl"],
                       check=True, timeout=support.RUN_TIMEOUT)
        self.kill_and_complete(KILLS, env=dict(os.environ, LD_PRELOAD=shim))

    def kill_and_complete(self, kills, env):
        clean = self.clean_tree()
        started = time.monotonic()
        timed = unpack(self.archive, self.names, self.box.path("timed"), env=env)
        clean_seconds = time.monotonic() - started
        self.assertEqual(timed.returncode, 0, timed.stderr)
        rng = random.Random(11)
        killed_mid_run = 0
        for k in range(kills):
            out = self.box.path("out%02d" % k)
            proc = subprocess.Popen([support.MVDAT, "unpack", self.archive, "--names", self.names, "-o", out],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    env=env)
            # Any moment from the start to well before a clean run would end.
            time.sleep(rng.uniform(0, 0.8 * clean_seconds))
            proc.send_signal(signal.SIGKILL)
            proc.wait(timeout=support.RUN_TIMEOUT)
            killed_mid_run += proc.returncode == -signal.SIGKILL
            self.assert_only_complete_files(out, clean, temporaries_allowed=True)

            done = unpack(self.archive, self.names, out, env=env)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(tree(out), clean, "kill %d: the tree after the completing run" % k)
        print("\nkill: %d of %d runs killed mid-run (clean run %.2f s), each completed afterwards"
              % (killed_mid_run, kills, clean_seconds))
        # Kills that came after the end prove nothing; most of them must land inside the run.
        self.assertGreaterEqual(killed_mid_run, kills * 3 // 4)


if __name__ == "__main__":
    unittest.main()
