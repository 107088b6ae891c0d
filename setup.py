"""setup.py: the build step of the Python package mvdat (pyproject.toml). The extension
mvdat._mvdat is built by the project's CMake, so there is no second list of its sources and
flags, and goes into the wheel with libMVLib.so.0 beside it; the version is CMake's."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version() -> str:
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"^project\(MVDAT VERSION ([0-9.]+)", text, re.M).group(1)


class CMakeExtension(Extension):
    def __init__(self, name: str) -> None:
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        build = Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DMV_BUILD_TESTS=OFF", "-DMV_PYTHON_WHEEL=ON", f"-DPython3_EXECUTABLE={sys.executable}"]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        try:
            import pybind11  # the build environment's, which pip installs where it may
            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass  # CMake finds the system's
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(build), "--target", "mvdat_python", "-j", jobs], check=True)
        module, library = (build / "python" / "wheel-files.txt").read_text().split()
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(module, target)
        shutil.copyfile(library, target.parent / Path(library).name)  # the soname, followed to the file


setup(version=project_version(), ext_modules=[CMakeExtension("mvdat._mvdat")], cmdclass={"build_ext": CMakeBuild})
