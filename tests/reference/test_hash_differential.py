"""The shipped name hash against the reference model: a table of known values, then a large
seeded random sample of modes and names, through libMVLib.so (ctypes and hash_oracle) and
through MVLib.dll (hash_oracle.exe under Wine).

    test_hash_differential.py [--library libMVLib.so] [--oracle hash_oracle]
                              [--windows-bin DIR] [--seed N] [--samples N]
"""

from __future__ import annotations

import argparse
import ctypes
import os
import random
import shutil
import struct
import subprocess
import sys
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # no cache beside the sources
sys.path.insert(0, str(Path(__file__).resolve().parent))
import mvref  # noqa: E402

ARGS = argparse.Namespace(library=None, oracle=None, windows_bin=None, seed=20261222, samples=40000)
ORACLE_TIMEOUT_S = 240

# (mode, name, Hash text): the published values and the edge cases that matter.
KNOWN = [
    (0, b"", "00000000"), (1, b"", "00000000"), (2, b"", "71E315B1"), (3, b"", "00000000"),
    (6, b"", "71E315B1"), (25, b"", "71E315B1"), (1145324613, b"", "71E315B1"),
    (0xFFFFFFFF, b"", "71E315B1"),
    (0, b"abc", "20011A24"), (1, b"abc", "FFFB2A12"), (2, b"abc", "FD7336B4"),
    (3, b"abc", "20011A24"), (6, b"abc", "DD92DD8E"), (7, b"abc", "ED8D5143"),
    (24, b"abc", "1670F65C"), (26, b"abc", "7BDA97BC"),
    (0, b"ABC", "20011A24"), (1, b"ABC", "FFFB2A12"), (2, b"ABC", "FD7336B4"), (6, b"ABC", "DD92DD8E"),
    (0, b"a.b\\c", "20011A24"), (1, b"a.b\\c", "FFFB2A12"), (2, b"a.b\\c", "FD7336B4"),
    (6, b"a.b\\c", "DD92DD8E"),
    (6, b"ab\\c", "DD92DD8E"), (6, b"a\\bc", "DD92DD8E"), (0, b"a\\bc", "20011A24"),
    (0, b"x", "0000001C"), (1, b"x", "FFFFC7C8"), (2, b"x", "D4922DB2"), (6, b"x", "6A324205"),
    (0, b"x(ps2)", "C4CCC019"), (1, b"x(ps2)", "F6626B7C"), (2, b"x(ps2)", "29C2333D"),
    (0, b"x(gc)", "E5193821"), (1, b"x(gc)", "FC76E674"), (2, b"x(gc)", "98E7F07C"),
    (0, b"x(gc)(ps2)", "B3713081"), (1, b"x(gc)(ps2)", "0170C014"), (2, b"x(gc)(ps2)", "A53AB809"),
    (0, b"x(ps2)(gc)", "C0D91A41"), (1, b"x(ps2)(gc)", "F6E59EA4"), (2, b"x(ps2)(gc)", "6B3C00C5"),
    (6, b"x(ps2)", "6A324205"), (6, b"x(PS2)", "6A324205"), (6, b"x(Ps2)", "6A324205"),
    (6, b"x(gc)", "6A324205"), (6, b"x(GC)", "6A324205"), (6, b"x(gc)(ps2)", "6A324205"),
    (6, b"x(ps2)(gc)", "E089A3EC"), (6, b"x(ps2)(ps2)", "E089A3EC"), (6, b"x(P.S2)", "E089A3EC"),
    (6, b"x(gc)(gc)", "6D05A205"),
    (6, b"(ps2)", "71E315B1"), (6, b"(PS2)", "71E315B1"), (6, b"(gc)", "71E315B1"),
    (6, b"(gc)(ps2)", "71E315B1"), (6, b"gc)", "ABD74D48"),
    (6, b"x(ps3)", "D333BF52"), (6, b"x(pc2)", "434FC6BE"),
    (6, b"a|b", "70414109"), (6, b"ab", "5E4CF418"),
    (0, b"\x80", "00000000"), (0, b"\xc0", "00000000"), (6, b"\x80", "45DE4AC3"), (6, b"\xc0", "45DE4AC3"),
    (6, b" abc", "59035B72"), (6, b"Data\\A.bin", "FDEE6B71"), (6, b"DATA\\a.bin", "FDEE6B71"),
    (6, b"end", "0B48E373"),
]
# A name of nothing but "." and "\" hashes as the empty name, whatever the mode.
SKIPPED_ONLY = b".\\..\\\\."
EDGE_MODES = [0, 1, 2, 3, 5, 6, 7, 24, 25, 26, 40, 1145324613, 0x44444444, 0x44444446,
              0x80000000, 0xFFFFFFFF]


def suffix_variant(rng: random.Random) -> bytes:
    """A suffix the way mode 6 sees them: the real ones in any case, near misses, stacks."""
    ps2 = b"(" + rng.choice(b"pP").to_bytes(1, "little") + rng.choice(b"sS").to_bytes(1, "little") + b"2)"
    gc = b"(" + rng.choice(b"gG").to_bytes(1, "little") + rng.choice(b"cC").to_bytes(1, "little") + b")"
    near = [b"(ps3)", b"(pc2)", b"(p.s2)", b"(g\\c)", b"ps2)", b"(gc", b"gc)", b"(ps2", b")"]
    return rng.choice([ps2, gc, gc + ps2, ps2 + gc, ps2 + ps2, gc + gc, rng.choice(near)])


def random_name(rng: random.Random) -> bytes:
    r = rng.random()
    length = rng.randint(0, 12) if r < 0.45 else rng.randint(13, 64) if r < 0.85 else rng.randint(65, 300)
    style = rng.random()
    if style < 0.4:  # every byte value but zero, CR and LF included
        body = bytes(rng.randint(1, 255) for _ in range(length))
    elif style < 0.8:  # path-like: letters of both cases, digits, "." and "\" and "/" often
        alphabet = b"abcxyzABCXYZ019_ .\\\\/()|"
        body = bytes(rng.choice(alphabet) for _ in range(length))
    else:  # bytes whose values fold: around "Z", 0x80, 0xC0, the controls
        alphabet = bytes([0x01, 0x0A, 0x0D, 0x1F, 0x20, 0x2E, 0x5A, 0x5B, 0x5C, 0x7C, 0x7F,
                          0x80, 0x9B, 0xBF, 0xC0, 0xDA, 0xFF])
        body = bytes(rng.choice(alphabet) for _ in range(length))
    if rng.random() < 0.3:
        body += suffix_variant(rng)
    return body


def sample(seed: int, count: int) -> list[tuple[int, bytes]]:
    rng = random.Random(seed)
    cases: list[tuple[int, bytes]] = []
    # Every byte value alone, in every small mode and the two without a divisor.
    for mode in list(range(41)) + [1145324613]:
        cases += [(mode, bytes([b])) for b in range(1, 256)]
    for _ in range(count):
        r = rng.random()
        if r < 0.5:
            mode = rng.randint(0, 40)
        elif r < 0.6:
            mode = rng.choice([25, 1145324613, 0x44444444, 0x44444446, 0xFFFFFFFF, 0x80000000])
        else:
            mode = rng.getrandbits(32)
        cases.append((mode, random_name(rng)))
    return cases


def expected(cases: list[tuple[int, bytes]]) -> list[int]:
    return [mvref.gethash(mode, name) for mode, name in cases]


def describe(mismatches: list[tuple[int, bytes, int, int]]) -> str:
    mismatches.sort(key=lambda m: (len(m[1]), m[0]))
    lines = ["%d of the sample differ; the smallest:" % len(mismatches)]
    for mode, name, want, got in mismatches[:8]:
        lines.append("  mode %d name %r: reference %s, library %s"
                     % (mode, name, mvref.hash_text(want), mvref.hash_text(got)))
    return "\n".join(lines)


def compare(test: unittest.TestCase, cases, got: list[int]) -> None:
    want = expected(cases)
    test.assertEqual(len(got), len(want), "one answer per request")
    mismatches = [(m, n, w, g) for (m, n), w, g in zip(cases, want, got) if w != g]
    if mismatches:
        test.fail(describe(mismatches))


def table_cases() -> list[tuple[int, bytes]]:
    return [(m, n) for m, n, _ in KNOWN] + [(m, SKIPPED_ONLY) for m in EDGE_MODES] + \
        [(m, b"") for m in EDGE_MODES]


def check_table(test: unittest.TestCase, hash_of) -> None:
    for mode, name, text in KNOWN:
        with test.subTest(mode=mode, name=name):
            test.assertEqual(mvref.hash_text(hash_of(mode, name)), text)
    for mode in EDGE_MODES:
        with test.subTest(mode=mode, name=SKIPPED_ONLY):
            test.assertEqual(hash_of(mode, SKIPPED_ONLY), hash_of(mode, b""))
        with test.subTest(mode=mode, name=b""):
            test.assertEqual(hash_of(mode, b""), 0 if mode in (0, 1, 3) else mvref.HASH_START)


class ReferenceModel(unittest.TestCase):
    """The model itself reproduces the published values before it judges anything."""

    def test_known_values(self):
        check_table(self, mvref.gethash)

    def test_modes_0_and_3_agree(self):
        for _, name in sample(ARGS.seed, 2000):
            self.assertEqual(mvref.gethash(0, name), mvref.gethash(3, name), name)


# The oracle's framing: per request a uint32 mode, a uint32 length and the bytes; per answer
# a uint32 hash; all little-endian.
def oracle_request(cases) -> bytes:
    return b"".join(struct.pack("<II", mode & 0xFFFFFFFF, len(name)) + name for mode, name in cases)


def run_oracle(command: list[str], cases, **kwargs) -> list[int]:
    done = subprocess.run(command, input=oracle_request(cases), capture_output=True,
                          timeout=ORACLE_TIMEOUT_S, **kwargs)
    if done.returncode != 0:
        raise AssertionError("%s exited %d: %s" % (command, done.returncode,
                                                   done.stderr.decode(errors="replace")))
    out = done.stdout
    return list(struct.unpack("<%dI" % (len(out) // 4), out[:len(out) // 4 * 4]))


class SharedObjectByCtypes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not ARGS.library:
            raise unittest.SkipTest("no --library given")
        lib = ctypes.CDLL(ARGS.library)
        lib.mv_gethash.argtypes = [ctypes.c_uint32, ctypes.c_char_p]
        lib.mv_gethash.restype = ctypes.c_uint32
        cls.gethash = staticmethod(lambda mode, name: lib.mv_gethash(mode & 0xFFFFFFFF, name))

    def test_known_values(self):
        check_table(self, self.gethash)

    def test_random_sample(self):
        cases = sample(ARGS.seed, ARGS.samples)
        compare(self, cases, [self.gethash(m, n) for m, n in cases])


class SharedObjectByOracle(unittest.TestCase):
    def setUp(self):
        if not ARGS.oracle:
            self.skipTest("no --oracle given")

    def test_known_values_and_random_sample(self):
        cases = table_cases() + sample(ARGS.seed + 1, ARGS.samples)
        compare(self, cases, run_oracle([ARGS.oracle], cases))


def wine_env() -> dict[str, str]:
    """A private, quiet prefix as the project's scripts use, unless the caller set one."""
    env = dict(os.environ)
    root = Path(__file__).resolve().parents[2]
    env.setdefault("WINEPREFIX", str(root / "build" / "wineprefix"))
    env.setdefault("WINEDEBUG", "-all")
    env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    env["DISPLAY"] = ""
    return env


class DllUnderWine(unittest.TestCase):
    def setUp(self):
        if not ARGS.windows_bin:
            self.skipTest("no --windows-bin given")
        self.bin = Path(ARGS.windows_bin)
        missing = [n for n in ("MVLib.dll", "hash_oracle.exe") if not (self.bin / n).is_file()]
        if missing:
            self.skipTest("windows build absent: no %s in %s (build the windows preset)"
                          % (" or ".join(missing), self.bin))
        self.assertIsNotNone(shutil.which("wine"), "the windows build is there but wine is not")

    def test_known_values_and_random_sample(self):
        cases = table_cases() + sample(ARGS.seed + 2, ARGS.samples)
        got = run_oracle(["wine", str(self.bin / "hash_oracle.exe")], cases,
                         cwd=self.bin, env=wine_env())
        compare(self, cases, got)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library")
    parser.add_argument("--oracle")
    parser.add_argument("--windows-bin")
    parser.add_argument("--seed", type=int, default=ARGS.seed)
    parser.add_argument("--samples", type=int, default=ARGS.samples)
    known, rest = parser.parse_known_args()
    vars(ARGS).update(vars(known))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
