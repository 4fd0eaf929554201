import importlib.util
import pathlib
import sysconfig

import pytest

import gainsette


@pytest.fixture(scope="module")
def probe():
    """vorn_entry_probe, built beside the test executables of the build tree that gainsette comes from."""
    build = pathlib.Path(gainsette.__file__).resolve().parent.parent
    path = build / "tests" / "python" / ("vorn_entry_probe" + sysconfig.get_config_var("EXT_SUFFIX"))
    if not path.exists():
        if (build / "CMakeCache.txt").exists():
            pytest.fail(f"{path} is missing from the build tree")
        pytest.skip("gainsette is not imported from a build tree")
    spec = importlib.util.spec_from_file_location("vorn_entry_probe", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module
