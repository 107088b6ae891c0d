"""What the tests of mvdat share: running it as a user would, the bundled sample, and the trees and
summaries the reference model says a run leaves.
"""

from __future__ import annotations

import os
import resource
import subprocess
from dataclasses import dataclass
from pathlib import Path

import mvref

MVDAT = os.environ["MVDAT"]
MAKE_SAMPLE = os.environ["MAKE_SAMPLE"]
# A bound on any one run, so that a run that hangs fails its test instead of stalling the suite.
RUN_TIMEOUT_S = 300
# The address space a run may take in the memory-limit cases (400 MB, as `ulimit -v 400000`).
MEMORY_LIMIT = 400_000 * 1024
# Lists that the user's environment would add to a run; no test inherits them.
LIST_VARIABLES = ("MVDAT_NAMES", "XDG_DATA_HOME")


@dataclass
class Listed:
    """An archive and its name list, in a folder of the test's."""
    folder: Path
    archive: Path
    names: Path

    @property
    def names_args(self) -> list[str]:
        return ["--names", str(self.names)]

    def names_in_list(self) -> list[bytes]:
        return mvref.split_lines(self.names.read_bytes())

    def index(self) -> mvref.NameIndex:
        return mvref.NameIndex(self.names_in_list())


def make_sample(folder: Path) -> Listed:
    """The bundled sample, as its generator makes it."""
    subprocess.run([MAKE_SAMPLE, str(folder)], check=True, stdout=subprocess.DEVNULL)
    return Listed(folder, folder / "sample.dat", folder / "FileNames.list")


def pack_real_tree(folder: Path) -> Listed:
    """Message catalogues in folders per language, beside other files of /usr/share (copied to
    folder/tree), packed into an archive by mvdat create."""
    share = Path("/usr/share")

    def plain_files(top: str, keep) -> list[Path]:
        return sorted(p for p in (share / top).rglob("*") if p.is_file() and not p.is_symlink() and keep(p))

    chosen = (plain_files("locale", lambda p: p.suffix == ".mo")[:80] +
              plain_files("doc", lambda p: p.stat().st_size < 64 * 1024)[:40])
    real, tree = Listed(folder, folder / "tree.dat", folder / "tree.list"), folder / "tree"
    for source in chosen:
        copy = tree / source.relative_to(share)
        copy.parent.mkdir(parents=True, exist_ok=True)
        copy.write_bytes(source.read_bytes())
    done = run("create", tree, "-o", real.archive)
    assert done.returncode == 0, done.stderr
    names = sorted(os.fsencode(p.relative_to(tree)).replace(b"/", b"\\") for p in tree.rglob("*") if p.is_file())
    real.names.write_bytes(b"".join(name + b"\n" for name in names))
    return real


def files_and_links(root: Path) -> dict[str, bytes]:
    """Every file below root by its path there: its bytes, or b"-> TARGET" for a symbolic link,
    never followed."""
    out = {}
    for path in sorted(root.rglob("*")):
        if path.is_symlink():
            out[str(path.relative_to(root))] = b"-> " + os.readlink(path).encode()
        elif path.is_file():
            out[str(path.relative_to(root))] = path.read_bytes()
    return out


def limit_memory():
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))


def command(*args, program=MVDAT) -> list:
    return [os.fspath(program), *(a if isinstance(a, bytes) else os.fspath(a) for a in args)]


def environment(env: dict | None = None) -> dict:
    full = {k: v for k, v in os.environ.items() if k not in LIST_VARIABLES}
    full.update(env or {})
    return full


def run(*args, program=MVDAT, env=None, cwd=None, stdin=subprocess.DEVNULL, input=None,
        stdout=subprocess.PIPE, memory_limited=False, pass_fds=()) -> subprocess.CompletedProcess:
    """mvdat with args (str, bytes or paths); stdout and stderr gathered as bytes."""
    if input is not None:
        stdin = None
    return subprocess.run(command(*args, program=program), stdin=stdin, input=input, stdout=stdout,
                          stderr=subprocess.PIPE, env=environment(env), cwd=cwd, timeout=RUN_TIMEOUT_S,
                          preexec_fn=limit_memory if memory_limited else None, pass_fds=pass_fds)


def starts_under_memory_limit() -> bool:
    """Whether this mvdat starts at all in MEMORY_LIMIT: a sanitizer build cannot."""
    return run("--version", memory_limited=True).returncode == 0


def summary(listed: int, written: int, skipped: int, shared: int, bytes_written: int,
            into: str | os.PathLike[str] | None = None) -> str:
    """The closing line of an unpack; into: the output folder it names, once the archive was read."""
    return (f"{listed} entries listed, {written} written, {skipped} skipped as existing, "
            f"{shared} not written (Name of an earlier entry), {bytes_written} bytes written" +
            ("" if into is None else f" into {into}/"))


def shared_name_hint(entries: int, archive) -> str:
    """The hint before an unpack's summary on the entries that an earlier entry's Name kept from
    being written."""
    one = entries == 1
    return (f"mvdat: hint: {entries} {'entry was' if one else 'entries were'} not written as an earlier entry has "
            f"{'its' if one else 'their'} Name or path: no file holds {'its' if one else 'their'} data, and an entry "
            f'whose hash an earlier one has is reached by no Name; "mvdat list -l {archive}" shows every entry with '
            "its hash and offset")


def model_summary(result: mvref.UnpackResult, into: str | os.PathLike[str] | None = None) -> str:
    """The model's closing line for an unpack into the folder into."""
    return summary(result.listed, result.written, result.skipped, result.shared_name, result.bytes_written,
                   into if result.read else None)


def model_unpack(archive: Path, index: mvref.NameIndex, before: mvref.Tree | None = None) -> mvref.UnpackResult:
    """What an unpack of archive into a folder holding before leaves there."""
    return mvref.unpack(archive.read_bytes(), index, (), dict(before or {}), b"")


def disk_tree(root: Path) -> mvref.Tree:
    """The folder root as the model's tree: components below root -> bytes, or DIR for a folder."""
    tree: mvref.Tree = {}
    for folder, folders, files in os.walk(root):
        below = tuple(os.fsencode(p) for p in Path(folder).relative_to(root).parts)
        for name in folders:
            tree[below + (os.fsencode(name),)] = mvref.DIR
        for name in files:
            tree[below + (os.fsencode(name),)] = (Path(folder) / name).read_bytes()
    return tree


def files_of(tree: mvref.Tree) -> mvref.Tree:
    return {path: data for path, data in tree.items() if data is not mvref.DIR}


def last_line(text: bytes) -> str:
    lines = text.decode("latin-1").splitlines()
    return lines[-1] if lines else ""


def first_line(text: bytes) -> str:
    lines = text.decode("latin-1").splitlines()
    return lines[0] if lines else ""
