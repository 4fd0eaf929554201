"""pybind11 remembers which methods a Python class does not override. When the class is freed that
memory must go with it, or a new class that CPython places at the freed address inherits it and
its own override is never called."""

import os
import subprocess
import sys
import textwrap

import pytest

# How each freed class comes to have a method looked up on one of its objects.
LOOKUPS = {
    "made as the class": """
        obj = Freed()
    """,
    "retyped to the class": """
        obj = Other()
        obj.__class__ = Freed
    """,
}

REUSE = textwrap.dedent("""
    import gc
    import libvorn_mock as lm

    class Other(lm.IMotor):
        pass

    def freed_after_a_look_up():
        class Freed(lm.IMotor):
            pass
    {lookup}
        try:
            lm.IMotor.get_port(obj)
            raise SystemExit("found an override")
        except RuntimeError:
            pass  # looked up and remembered as missing
        return id(Freed)

    def overriding():
        class Overriding(lm.IMotor):
            def get_port(self):
                return 7
        return Overriding

    freed = {freed_after_a_look_up() for _ in range(300)}
    gc.collect()
    kept = [overriding() for _ in range(300)]
    for cls in kept:
        assert lm.IMotor.get_port(cls()) == 7
    print(any(id(cls) in freed for cls in kept))
""")


@pytest.mark.parametrize("lookup", LOOKUPS.values(), ids=LOOKUPS.keys())
def test_a_class_at_a_freed_class_address_has_its_own_overrides(lookup):
    code = REUSE.replace("{lookup}", textwrap.indent(textwrap.dedent(lookup), " " * 4))
    # Under AddressSanitizer freed memory waits in quarantine and no address would be reused.
    options = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "quarantine_size_mb=0"]))
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120,
                          env={**os.environ, "ASAN_OPTIONS": options})
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout == "True\n", "no class was placed at a freed address"
