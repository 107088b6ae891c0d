"""support.py: what the reliability tests share: generated archives and name lists, runs of
mvdat, output trees read back, mounts made and undone, and a closing count.

The program under test is named by the environment: MVDAT (the mvdat executable).
"""
import atexit
import os
import random
import shutil
import signal
import stat
import struct
import subprocess
import tempfile
import time
import unittest

MVDAT = os.environ.get("MVDAT", "")
# Every run of the program has a bound: a hang fails the test instead of stalling CI.
RUN_TIMEOUT = 120
IS_ROOT = os.geteuid() == 0
UNPRIVILEGED = (65534, 65534)  # nobody:nogroup


def hashes(names):
    """The mode-6 hash of each name, as the program under test computes it."""
    if not names:
        return []
    text = b"".join(n + b"\n" for n in names)
    out = subprocess.run([MVDAT, "hash"], input=text, capture_output=True, check=True,
                         timeout=RUN_TIMEOUT).stdout
    return [int(line[:8], 16) for line in out.splitlines()]


def le32(value):
    return struct.pack("<I", value)


def table(records, count=None):
    """Header and entry table of (hash, offset, size) records."""
    head = le32(len(records) if count is None else count)
    return head + b"".join(struct.pack("<III", *r) for r in records)


class Fixture:
    """A name list and an archive whose entries are laid out behind the table: folders,
    multi-block entries, empty ones, a repeated Name and an unknown hash."""

    def __init__(self, names, sizes, seed=1, unknown=0):
        rng = random.Random(seed)
        self.names = names
        hs = hashes(names)
        contents = [rng.randbytes(s) for s in sizes]
        entry_hashes = [hs[i % len(hs)] for i in range(len(sizes))]
        for k in range(unknown):
            entry_hashes[(k * 7 + 3) % len(entry_hashes)] = 0x0BADF00D + k
        start = 4 + 12 * len(sizes)
        records, at = [], start
        for h, c in zip(entry_hashes, contents):
            records.append((h, at, len(c)))
            at += len(c)
        self.records = records
        self.archive = table(records) + b"".join(contents)
        self.list_bytes = b"\r\n".join(names) + b"\r\n"


def standard_fixture(entries=60, seed=1):
    rng = random.Random(seed)
    names = [b"first.bin"] + [("Data\\Set%d\\file%03d.bin" % (i % 4, i)).encode() for i in range(1, entries)]
    sizes = [rng.choice([0, 1, 100, 5000, 61440, 61441, 200000]) for _ in range(entries)]
    sizes[0] = 1000
    return Fixture(names, sizes, seed=seed, unknown=2)


def write(path, data, mode=None):
    if os.path.isfile(path):
        os.chmod(path, 0o644)
    with open(path, "wb") as f:
        f.write(data)
    if mode is not None:
        os.chmod(path, mode)


def tree(root):
    """Every file below root by its path relative to root ("/" between folders), and every
    empty folder with a trailing "/"."""
    found = {}
    if not os.path.isdir(root):
        return found
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        rel = "" if rel == "." else rel + "/"
        if not dirs and not files and rel:
            found[rel] = None
        for f in files:
            p = os.path.join(folder, f)
            st = os.lstat(p)
            if stat.S_ISREG(st.st_mode):
                with open(p, "rb") as h:
                    found[rel + f] = h.read()
            else:
                found[rel + f] = ("not a regular file", st.st_mode)
    return found


def listing(root, skip):
    """Every path below root with its kind and size, except those below skip."""
    seen = set()
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if os.path.join(folder, d) != skip]
        for name in dirs + files:
            p = os.path.join(folder, name)
            st = os.lstat(p)
            seen.add((p, stat.S_IFMT(st.st_mode), st.st_size if stat.S_ISREG(st.st_mode) else 0))
    return seen


def as_user(user):
    """The command prefix that runs a program as (uid, gid) with no other groups."""
    if user is None:
        return []
    uid, gid = user
    return ["setpriv", "--reuid=%d" % uid, "--regid=%d" % gid, "--clear-groups", "--"]


def archive_error(archive, message):
    """An error line of a run over an archive: the archive as the command line named it first."""
    return "mvdat: %s: %s" % (archive, message)


def unpack(archive, names, out, user=None, env=None, timeout=RUN_TIMEOUT, program=MVDAT):
    cmd = as_user(user) + [program, "unpack", archive, "--names", names, "-o", out]
    return subprocess.run(cmd, capture_output=True, timeout=timeout, stdin=subprocess.DEVNULL, env=env)


def copy_program(folder):
    """MVDAT and the libraries beside it, copied into folder, and the environment under which
    the copy loads its libraries from there. An unprivileged user may be unable to reach the
    build folder at all, as in a checkout below a home folder of mode 0700."""
    here = os.path.dirname(MVDAT)
    os.makedirs(folder, exist_ok=True)
    os.chmod(folder, 0o755)
    for name in os.listdir(here):
        if name.endswith(".so") or ".so." in name:
            shutil.copy(os.path.join(here, name), folder)
    program = shutil.copy(MVDAT, folder)
    env = dict(os.environ)
    env["LD_LIBRARY_PATH"] = folder + (":" + env["LD_LIBRARY_PATH"] if env.get("LD_LIBRARY_PATH") else "")
    return program, env


_preloads = {}  # source -> the library built from it, in a folder of this process


def preload(source):
    """The shared library, for LD_PRELOAD, built from source (a C file of this folder); built
    once, outside every sandbox, so that a test's listing of its sandbox does not show it."""
    if source not in _preloads:
        folder = tempfile.mkdtemp(prefix="mvrel-preload-")
        atexit.register(shutil.rmtree, folder, True)
        library = os.path.join(folder, os.path.splitext(source)[0] + ".so")
        here = os.path.dirname(os.path.abspath(__file__))
        top = os.path.dirname(os.path.dirname(here))  # includes are named from the top of the tree
        subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-I", top, "-o", library, os.path.join(here, source), "-ldl"],
                       check=True, timeout=RUN_TIMEOUT)
        _preloads[source] = library
    return _preloads[source]


def signalled_at_step(step, signum, env=None):
    """The environment under which mvdat, preloaded with signal_at_step.so, sends itself signum
    before its step number step; env: the environment to add to (os.environ when None)."""
    env = dict(os.environ if env is None else env)
    env["MV_SIGNAL_AT_STEP"] = str(step)
    env["MV_SIGNAL"] = str(int(signum))
    return env


def wait_stopped_or_ended(pid):
    """The status of the child pid once it has stopped or ended. Bounded, like every run here:
    a child that does neither within RUN_TIMEOUT fails the test."""
    def overdue(signum, frame):
        raise TimeoutError("process %d neither stopped nor ended within %d s" % (pid, RUN_TIMEOUT))

    previous = signal.signal(signal.SIGALRM, overdue)
    signal.alarm(RUN_TIMEOUT)
    try:
        return os.waitpid(pid, os.WUNTRACED)[1]
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGALRM, previous)


def process_state(pid):
    """The command name and state letter of process pid (as /proc tells them), or None once it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            command, rest = f.read().split(" (", 1)[1].rsplit(") ", 1)
    except (FileNotFoundError, ProcessLookupError):
        return None
    return command, rest.split()[0]


def children_of(pid):
    found = []
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                found += [int(c) for c in f.read().split()]
    except (FileNotFoundError, ProcessLookupError):
        pass
    return found


def end_process_tree(proc):
    """Kills the child proc and every process below it, unless proc has ended, and reaps proc."""
    if proc.poll() is not None:
        return
    pending, found = [proc.pid], []
    while pending:
        at = pending.pop()
        found.append(at)
        pending += children_of(at)
    for pid in found:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    proc.communicate()


def stopped_descendant(pid, name):
    """The id of the process called name below the process pid, once it has stopped. Bounded,
    like every run here: one that does not stop within RUN_TIMEOUT fails the test."""
    deadline = time.monotonic() + RUN_TIMEOUT
    while time.monotonic() < deadline:
        pending = children_of(pid)
        while pending:
            at = pending.pop()
            if process_state(at) == (name[:15], "T"):
                return at
            pending += children_of(at)
    raise TimeoutError("no stopped %s below process %d within %d s" % (name, pid, RUN_TIMEOUT))


def with_preload(library, env=None):
    """env (os.environ when None) with library preloaded ahead of any library it preloads already."""
    env = dict(os.environ if env is None else env)
    env["LD_PRELOAD"] = library + (" " + env["LD_PRELOAD"] if env.get("LD_PRELOAD") else "")
    return env


def is_temporary(name):
    """Whether a file name is that of a temporary, which a killed run may leave."""
    return name.startswith(".mvdat-") and name.endswith(".tmp")


def unmarked_empty_temporaries(root):
    """The temporaries below root that are empty and carry no mark of their run: what a kill
    between a temporary's creation and its mark leaves, which no sweep may tell from a user's
    file."""
    found = []
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            if not is_temporary(name) or os.path.getsize(path) != 0:
                continue
            try:
                os.getxattr(path, "user.mvdat.run")
            except OSError:
                found.append(os.path.relpath(path, root))
    return found


def first_line(output):
    return output.decode("utf-8", "surrogateescape").split("\n", 1)[0]


class Sandbox:
    """A scratch folder, world-readable so that an unprivileged run can reach its files;
    mounts made inside it are undone when it goes."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="mvrel-")
        os.chmod(self.root, 0o755)
        self.mounts = []
        self.program = None  # the copy of mvdat that other users run, once made

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def program_for(self, user):
        """The mvdat to run as user (None: this process's user) and the environment to run it
        in: for another user, a copy inside the sandbox, which that user can reach."""
        if user is None:
            return MVDAT, None
        if self.program is None:
            self.program = copy_program(self.path("bin"))
        return self.program

    def mount_tmpfs(self, where, size):
        os.makedirs(where, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s,mode=0755" % size, "tmpfs", where], check=True)
        self.mounts.append(where)

    def remount(self, where, options):
        subprocess.run(["mount", "-o", "remount," + options, where], check=True)

    def close(self):
        for where in reversed(self.mounts):
            subprocess.run(["umount", "-l", where], check=False)
        for folder, dirs, _ in os.walk(self.root):
            for d in dirs:
                os.chmod(os.path.join(folder, d), 0o755)
        shutil.rmtree(self.root, ignore_errors=True)


class SandboxTest(unittest.TestCase):
    """A test with a sandbox, a standard fixture written into it and the tree of a clean run."""

    fixture = None

    @classmethod
    def setUpClass(cls):
        if not MVDAT or not os.access(MVDAT, os.X_OK):
            raise unittest.SkipTest("MVDAT does not name an executable mvdat")
        if cls.fixture is None:
            cls.fixture = standard_fixture()

    def setUp(self):
        self.box = Sandbox()
        self.addCleanup(self.box.close)
        os.chmod(self.box.root, 0o755)
        self.archive = self.box.path("data.dat")
        self.names = self.box.path("FileNames.list")
        write(self.archive, self.fixture.archive, 0o644)
        write(self.names, self.fixture.list_bytes, 0o644)

    def clean_tree(self, archive=None, names=None):
        out = self.box.path("clean-%d" % random.getrandbits(32))
        done = unpack(archive or self.archive, names or self.names, out)
        self.assertEqual(done.returncode, 0, done.stderr)
        result = tree(out)
        shutil.rmtree(out)
        return result

    def assert_only_complete_files(self, out, clean, obstacles=(), temporaries_allowed=False):
        """Every file that stands in out is whole: it equals the clean run's file of that path.
        temporaries_allowed: a killed run may leave a hidden temporary (never a real name)."""
        for path, content in tree(out).items():
            if any(path == o or path.startswith(o + "/") for o in obstacles):
                continue
            if path.endswith("/"):
                continue
            name = os.path.basename(path)
            if temporaries_allowed and is_temporary(name):
                continue
            self.assertIn(path, clean, "a file that a clean run does not make: %s" % path)
            self.assertEqual(content, clean[path], "incomplete or wrong file: %s" % path)

    def assert_nothing_outside(self, before, out, changed=None):
        """Nothing below the sandbox but out differs from before (changed: a path the test
        itself changed meanwhile)."""
        after = {e for e in listing(self.box.root, out) if e[0] != changed}
        self.assertEqual(after - before, set(), "written outside the output folder")


def main(modules):
    """Runs the named test modules (every one of this folder when none is named) and closes
    with a plain count line."""
    here = os.path.dirname(os.path.abspath(__file__))
    if modules:
        suite = unittest.defaultTestLoader.loadTestsFromNames(modules)
    else:
        suite = unittest.defaultTestLoader.discover(here, pattern="test_*.py")
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    failed = len(result.failures) + len(result.errors)
    skipped = len(result.skipped)
    passed = result.testsRun - failed - skipped
    for test, _ in result.expectedFailures:
        print("known fault, still failing as expected: %s" % test.id())
    print("reliability: %d passed, %d failed, %d skipped" % (passed, failed, skipped))
    return 0 if result.wasSuccessful() else 1


def swap_folders_for_links(proc, out, outside):
    """While proc runs, renames each folder F... that it made in out and puts a link to outside
    in its place, as fast as it can; the names swapped."""
    swapped = set()
    while proc.poll() is None:
        for name in os.listdir(out):
            path = os.path.join(out, name)
            if name in swapped or not name.startswith("F") or name.endswith(".moved") or os.path.islink(path):
                continue
            try:
                os.rename(path, path + ".moved")
                os.symlink(outside, path)
                swapped.add(name)
            except OSError:
                pass
    return swapped
