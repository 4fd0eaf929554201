import importlib
import pathlib
import sys
import sysconfig

import pytest

import gainsette


@pytest.fixture(scope="module")
def probe():
    """vorn_entry_probe, built beside the test executables of the build tree that gainsette comes from."""
    build = pathlib.Path(gainsette.__file__).resolve().parent.parent
    folder = build / "tests" / "python"
    if not (folder / ("vorn_entry_probe" + sysconfig.get_config_var("EXT_SUFFIX"))).exists():
        if (build / "CMakeCache.txt").exists():
            pytest.fail(f"vorn_entry_probe is missing from {folder}")
        pytest.skip("gainsette is not imported from a build tree")
    sys.path.insert(0, str(folder))
    try:
        return importlib.import_module("vorn_entry_probe")
    finally:
        sys.path.remove(str(folder))
