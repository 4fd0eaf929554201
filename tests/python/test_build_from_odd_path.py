"""A clone in a folder whose path has a space and a non-ASCII letter configures through the Makefile:
its paths reach CMake whole, and CMake finds pybind11 there. The copy borrows this clone's venv
and skips the set-up, so nothing outside the test's folder is written."""

import pathlib
import shutil
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]


def test_a_clone_at_a_path_with_a_space_and_a_non_ascii_letter_configures(tmp_path):
    clone = tmp_path / "path a ü" / "main"
    shutil.copytree(ROOT, clone, symlinks=True,
                    ignore=shutil.ignore_patterns(".git", ".venv", "build*", "__pycache__", ".pytest_cache"))
    (clone / ".venv").symlink_to(pathlib.Path(sys.prefix))
    done = subprocess.run([shutil.which("make"), "-o", "setup", "configure"], cwd=clone,
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    cache = (clone / "build" / "CMakeCache.txt").read_text(encoding="utf-8").splitlines()
    includes = next(line.partition("=")[2] for line in cache if line.startswith("pybind11_INCLUDE_DIRS:"))
    pybind11_include = includes.split(";")[0]
    assert pybind11_include.startswith(str(clone)) and pathlib.Path(pybind11_include).is_dir(), includes
    assert (clone / "build" / "build.ninja").exists()
