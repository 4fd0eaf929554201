"""What the loader sees of the built modules and libraries: search paths, needed libraries, exports."""

import pathlib
import re
import shutil
import subprocess
import sys

import pytest

import gainsette
import libvorn_mock
import sim
import tavrik.map

MODULES = [pathlib.Path(m.__file__).resolve() for m in (gainsette, sim, libvorn_mock, tavrik.map)]
LIBRARIES = sorted((MODULES[0].parent / "libvorn.libs").glob("*.so"))

pytestmark = pytest.mark.skipif(not (shutil.which("readelf") and shutil.which("nm")), reason="needs binutils")


def dynamic_section(path):
    return subprocess.run(["readelf", "-d", str(path)], capture_output=True, text=True, check=True).stdout


def search_path(path):
    """The RPATH and RUNPATH entries, empty ones included."""
    return [entry for found in re.findall(r"\((?:RPATH|RUNPATH)\).*?\[(.*)\]", dynamic_section(path))
            for entry in found.split(":")]


def test_the_libraries_sit_in_their_own_folder():
    assert {p.name for p in LIBRARIES} >= {"libvorn_drive.so", "libvorn_logging.so", "libvorn_motion.so",
                                           "libvorn_sim.so"}


@pytest.mark.parametrize("path", MODULES + LIBRARIES, ids=lambda p: p.name)
def test_search_paths_are_origin_based_and_find_every_library_of_ours(path):
    entries = search_path(path)
    assert all(entry.startswith("$ORIGIN") for entry in entries), entries
    folders = [pathlib.Path(entry.replace("$ORIGIN", str(path.parent), 1)).resolve() for entry in entries]
    needed = re.findall(r"\(NEEDED\).*\[(libvorn_\w+\.so)\]", dynamic_section(path))
    for library in needed:
        assert any((folder / library).exists() for folder in folders), (library, entries)


@pytest.mark.parametrize("path", MODULES, ids=lambda p: p.name)
def test_a_module_exports_its_entry_only(path):
    symbols = subprocess.run(["nm", "-D", "--defined-only", str(path)], capture_output=True, text=True,
                             check=True).stdout.split()[2::3]
    assert symbols == ["PyInit_" + path.name.split(".")[0]]


def test_libraries_planted_in_the_working_folder_are_not_loaded(tmp_path):
    for name in ("libstdc++.so.6", "libgcc_s.so.1"):
        (tmp_path / name).write_bytes(b"not a library")
    done = subprocess.run([sys.executable, "-c", "import gainsette, sim, libvorn_mock"], cwd=tmp_path,
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
