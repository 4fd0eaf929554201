"""pybind11 remembers, for each Python class, the native classes its objects hold and the methods it
does not override. When the class is freed, whatever its metaclass, that memory must go with it, or a
new class that CPython places at the freed address inherits it: its own overrides are never called,
or its objects are laid out and read as those of the freed class."""

import os
import re
import subprocess
import sys
import textwrap

import pytest

COMMON = """
    import abc
    import gc
    import libvorn_mock as lm

    # What a programmer writes to mix abc.ABC into an interface after a metaclass conflict: its
    # classes are freed through abc.ABCMeta, past pybind11's metaclass.
    class ABCMetaFirst(abc.ABCMeta, type(lm.IMotor)):
        pass

    def reused(freed_one, later_one):
        # Frees 300 classes that freed_one makes, then keeps 300 that later_one makes.
        freed = {id(freed_one()) for _ in range(300)}
        gc.collect()
        later = [later_one() for _ in range(300)]
        return later, any(id(cls) in freed for cls in later)
"""

METACLASSES = {"pybind11's metaclass": "type(lm.IMotor)", "abc.ABCMeta listed first": "ABCMetaFirst"}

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

# Each interface, the method its freed classes lack and later ones define, and a call reaching it from C++.
CALLS = {
    "motor port": ("IMotor", "get_port", "lm.IMotor.get_port(obj)"),
    "drive hard stop": ("IKinematics", "stop", "lm.Drive(obj, Imu()).hard_stop()"),
}

OVERRIDES = COMMON + """
    class Imu(lm.IImu):
        pass

    class Other(lm.{interface}):
        pass

    def call(obj):
        {call}

    def freed_one():
        class Freed(lm.{interface}, metaclass={metaclass}):
            pass
        {lookup}
        try:
            call(obj)
            raise SystemExit("found an override")
        except RuntimeError:
            pass  # looked up and remembered as missing
        return Freed

    def overriding():
        class Overriding(lm.{interface}):
            def {method}(self):
                self.called = True
                return 7
        return Overriding

    later, reused = reused(freed_one, overriding)
    for cls in later:
        obj = cls()
        call(obj)
        assert obj.called, cls
    print(reused)
"""

# Each class made after the freed ones: what it adds to Both, and how its objects are checked.
BOTH = {
    "without an __init__ of its own": ("", """
        try:
            cls()
            raise SystemExit("an object was made without its IOdometry part")
        except TypeError as error:
            assert str(error).startswith("libvorn_mock.IOdometry.__init__() must be called"), error
    """),
    "with an __init__ calling both bases": ("""
        def __init__(self):
            lm.IMotor.__init__(self)
            lm.IOdometry.__init__(self)
    """, """
        obj = cls()
        assert (lm.IMotor.get_port(obj), lm.IOdometry.get_heading(obj)) == (4, 2.5)
    """),
}

LAYOUTS = COMMON + """
    def freed_one():
        class Motor(lm.IMotor, metaclass=ABCMetaFirst):
            pass
        Motor()  # its list of native classes is [IMotor]
        return Motor

    def both():
        class Both(lm.IMotor, lm.IOdometry):
            {init}
            def get_port(self):
                return 4

            def get_heading(self):
                return 2.5
        return Both

    later, reused = reused(freed_one, both)
    for cls in later:
        {check}
    print(reused)
"""


def fill(template, **parts):
    """The template with each part in place of its name in braces; a name alone on a line takes
    that line's indentation for every line of the part."""
    code = textwrap.dedent(template)
    for name, part in parts.items():
        block = textwrap.dedent(part).strip("\n")
        code = re.sub(rf"^( *)\{{{name}\}}$", lambda line: textwrap.indent(block, line[1]), code, flags=re.M)
        code = code.replace("{" + name + "}", part)
    return code


def run_reusing_addresses(code):
    # Under AddressSanitizer freed memory waits in quarantine and no address would be reused.
    options = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "quarantine_size_mb=0"]))
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120,
                          env={**os.environ, "ASAN_OPTIONS": options})
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""
    assert done.stdout == "True\n", "no class was placed at a freed address"


@pytest.mark.parametrize("call", CALLS.values(), ids=CALLS.keys())
@pytest.mark.parametrize("lookup", LOOKUPS.values(), ids=LOOKUPS.keys())
@pytest.mark.parametrize("metaclass", METACLASSES.values(), ids=METACLASSES.keys())
def test_a_class_at_a_freed_class_address_has_its_own_overrides(metaclass, lookup, call):
    interface, method, reaching = call
    run_reusing_addresses(fill(OVERRIDES, interface=interface, method=method, call=reaching,
                               metaclass=metaclass, lookup=lookup))


@pytest.mark.parametrize("init, check", BOTH.values(), ids=BOTH.keys())
def test_a_class_at_a_freed_class_address_holds_its_own_native_classes(init, check):
    run_reusing_addresses(fill(LAYOUTS, init=init, check=check))
