"""test_kill.py: mvdat unpack killed with SIGKILL at random steps of its run, then run to the end.

A step is a call that changes the file system or moves file data (signal_at_step.c): the
tree changes only in those, so a kill before a step chosen at random meets any state that a
run passes through on disk, and it lands inside the run however loaded the machine is.
After every kill each file that stands under a real name is complete; once a run completes
the tree equals a clean run's byte for byte and no temporary file is left, but for an empty one
that a kill between its creation and its mark left: no sweep may tell it from a user's file.
"""
import os
import random
import signal
import unittest

import support
from support import preload, signalled_at_step, tree, unpack, with_preload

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
        left = self.kill_and_complete(KILLS, env=with_preload(preload("no_tmpfile.c")))
        self.assertGreater(left, 0, "no kill came while a temporary stood: the removal was not tried")

    def kill_and_complete(self, kills, env):
        """Kills runs at random steps and completes each; returns how many kills left a temporary."""
        clean = self.clean_tree()
        counting = with_preload(preload("signal_at_step.c"), env)
        counting["MV_STEPS_FILE"] = self.box.path("steps")
        counted = unpack(self.archive, self.names, self.box.path("counted"), env=counting)
        self.assertEqual(counted.returncode, 0, counted.stderr)
        with open(self.box.path("steps")) as f:
            steps = int(f.read())
        rng = random.Random(11)
        chosen = sorted(rng.randint(1, steps) for _ in range(kills))
        left = stays = 0
        for k, step in enumerate(chosen):
            out = self.box.path("out%02d" % k)
            killed = unpack(self.archive, self.names, out, env=signalled_at_step(step, signal.SIGKILL, counting))
            self.assertEqual(killed.returncode, -signal.SIGKILL, "kill %d, at step %d of %d" % (k, step, steps))
            self.assert_only_complete_files(out, clean, temporaries_allowed=True)
            left += any(support.is_temporary(os.path.basename(path)) for path in tree(out))

            done = unpack(self.archive, self.names, out, env=env)
            self.assertEqual(done.returncode, 0, done.stderr)
            unmarked = support.unmarked_empty_temporaries(out)
            self.assertLessEqual(len(unmarked), 1, "kill %d: one kill leaves at most one" % k)
            stays += len(unmarked)
            rest = {path: content for path, content in tree(out).items() if path not in unmarked}
            self.assertEqual(rest, clean, "kill %d: the tree after the completing run" % k)
        print("\nkill: %d runs killed, at steps %s of %d, %d leaving a temporary (%d of them killed between its"
              " creation and its mark, so that it stays); each completed afterwards"
              % (kills, " ".join(map(str, chosen)), steps, left, stays))
        return left


if __name__ == "__main__":
    unittest.main()
