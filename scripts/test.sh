#!/usr/bin/env bash
# Builds everything and runs every test: native unit tests, the install, the Debian and Python
# packages, the Windows build's tests under Wine (the release zip among them), and the
# end-to-end tests of the window program on a virtual display. Installing the Debian packages
# on a fresh Debian 12 is left to scripts/test-fresh-debian.sh, which takes a chroot and
# Debian's mirror (two to three minutes here).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --dev

jobs=${JOBS:-$(nproc)}  # JOBS bounds the build and test jobs on a shared machine
echo "== native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"
echo "== install into a temporary prefix"
bash scripts/test-install.sh build/native
echo "== the Debian packages: dpkg-buildpackage, lintian, their files at work"
JOBS=$jobs bash scripts/test-debs.sh
echo "== the Python package: pip install into a venv, a wheel into a fresh one, mypy --strict"
JOBS=$jobs bash scripts/test-python-package.sh build/native
echo "== benchmark, smoke run: small workloads, mvdat and tar make the same trees"
bash scripts/bench.sh --smoke
bash scripts/test-reliability.sh

echo "== windows build and tests under Wine"
source scripts/wine-env.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"
bash scripts/test-e2e.sh
