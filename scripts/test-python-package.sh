#!/usr/bin/env bash
# test-python-package.sh: the Python package as pip makes it, on a copy of the tree
# (scripts/copy-tree.sh). `pip install --no-build-isolation .` into a venv made with
# --system-site-packages (where setuptools and pybind11 are Debian's), then a wheel built the
# same way and installed into a fresh venv, with nothing else in it; docs/python.md's Python
# examples run against that install, and mypy --strict checks them against its type stubs.
# (A `pip install .` that fetches its build tools is for machines with the network.)
#   test-python-package.sh [BUILD_DIR]     (default build/native, built already: make_sample)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/native}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source tests/check.sh
python=/usr/bin/python3
version=$(grep '^project' CMakeLists.txt | grep -o 'VERSION [0-9.]*' | cut -d' ' -f2)
export PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_INPUT=1 PYTHONDONTWRITEBYTECODE=1
export CMAKE_BUILD_PARALLEL_LEVEL=${JOBS:-$(nproc)}

bash scripts/copy-tree.sh "$work/src"
echo "== pip install --no-build-isolation . (venv --system-site-packages)"
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install -q --no-build-isolation "$work/src"
check "the venv's package, with the project's version" "$work/venv/lib/python3.11/site-packages/mvdat $version" \
  "$(cd "$work" && "$work/venv/bin/python" -c 'import mvdat, os; print(os.path.dirname(mvdat.__file__), mvdat.__version__)')"

echo "== pip wheel, installed into a fresh venv"
"$work/venv/bin/pip" wheel -q --no-build-isolation --no-deps -w "$work/dist" "$work/src"
wheel=$(ls "$work"/dist/*.whl)
echo "$(basename "$wheel")"
check "the wheel is named with the version, for this Python and system" "1" \
  "$(basename "$wheel" | grep -c "^mvdat-$version-cp311-cp311-linux_x86_64\.whl$")"
check "the wheel holds the package, its stubs, the extension and libMVLib.so.0 beside it" \
  "mvdat/__init__.py mvdat/_mvdat.cpython.so mvdat/_mvdat.pyi mvdat/libMVLib.so.0 mvdat/py.typed" \
  "$("$python" -c 'import sys, zipfile; print(*sorted(n for n in zipfile.ZipFile(sys.argv[1]).namelist() if ".dist-info/" not in n))' "$wheel" |
     sed 's/\.cpython-[^ ]*\.so/.cpython.so/')"
"$python" -m venv "$work/fresh"
"$work/fresh/bin/pip" install -q --no-index "$wheel"
check "the fresh venv has nothing but pip, setuptools and mvdat" "mvdat pip setuptools" \
  "$("$work/fresh/bin/pip" list --format=freeze | cut -d= -f1 | LC_ALL=C sort | paste -sd' ')"

echo "== the Python examples of docs/python.md against the wheel"
awk '/^```python$/ { on = 1; n++; next } /^```$/ { on = 0 } on { print > (dir "/readme-" n ".py") }' dir="$work" docs/python.md
examples=$(grep -l '^import mvdat' "$work"/readme-*.py)
check "docs/python.md has a Python example of the package" "1" "$(wc -l <<<"$examples")"
"$build/bin/make_sample" "$work" >/dev/null
expected=$("$build/bin/mvdat" hash 'Textures\Terrain\grass_01.dds' | cut -c1-8)
for example in $examples; do
  out=$(cd "$work" && "$work/fresh/bin/python" "$example")
  check "$(basename "$example") prints the hash first" "$expected" "$(head -1 <<<"$out")"
done
echo "== mypy --strict over the Python examples of docs/python.md"
status=0
"$python" -m mypy --strict --cache-dir "$work/mypy-cache" --python-executable "$work/fresh/bin/python" "$work"/readme-*.py ||
  status=$?
check "mypy --strict" "0" "$status"
check_summary
