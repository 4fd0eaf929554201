"""An object of a Python class that derives from two native classes through a Python base keeps its
native parts apart however it dies: pybind11 lays its storage out by the list of native classes it
keeps for the class, and that list must not be made again, perhaps in the other order, while the
object lives, in the collector's cycle, in a __del__ that resurrects it, or at interpreter exit."""

import textwrap

import pytest

from support import run_python

# Each shape: the two native classes, what __init__ sets, and a report that writes and reads both parts.
# Left() comes first, so pybind11 keeps a list for Left before Both needs one; Both's list then differs
# from one made with no list for Left.
SHAPES = {
    "records owning heap memory": ("""
        A, B = sim.RobotConfig, g.GainsetteConfig

        def setup(self):
            self.drive_type = "mecanum"
            self.max_velocities = {"forward": 0.75}

        def report(self):
            self.distance_sensors = []
            self.characterize_axes = []
            return f"{self.drive_type} {self.max_velocities} {self.length_cm}"
    """, "mecanum {'forward': 0.75} 18.0"),
    "two interfaces": ("""
        A, B = lm.IMotor, lm.IOdometry

        def setup(self):
            pass

        def report(self):
            return f"{lm.IMotor.get_port(self)} {lm.IOdometry.get_heading(self)}"
    """, "4 2.5"),
}

IMPORTS = textwrap.dedent("""
    import abc
    import gc
    import gainsette as g
    import libvorn_mock as lm
    import sim
""")

BUILD = textwrap.dedent("""
    saved = []

    def build(resurrect):
        class Base:
            pass

        class Left(Base, A):
            def get_port(self):
                return 4

        class Both(Left, B, metaclass=META):
            def __init__(self):
                A.__init__(self)
                B.__init__(self)
                setup(self)

            def get_heading(self):
                return 2.5

            def __del__(self):
                print(report(self), flush=True)
                if resurrect:
                    saved.append(self)

        Left()
        return Both()
""")

# Each lifetime: the code that ends the object, and the reports expected, in the place of "R".
LIFETIMES = {
    "kept to exit": ("keep = [build(False)]", ["R"]),
    "garbage cycle": ("obj = build(False); obj.me = obj; del obj; gc.collect(); print('collected')",
                      ["R", "collected"]),
    "resurrected by __del__": ("obj = build(True); obj.me = obj; del obj; gc.collect(); print('collected');"
                               "print(report(saved[0]))", ["R", "collected", "R"]),
}


# A metaclass listing another before pybind11's frees its classes through that one.
METACLASSES = {
    "pybind11's metaclass": "META = type(A)",
    "abc.ABCMeta listed first": "class META(abc.ABCMeta, type(A)): pass",
}


@pytest.mark.parametrize("metaclass", METACLASSES)
@pytest.mark.parametrize("lifetime", LIFETIMES)
@pytest.mark.parametrize("shape", SHAPES)
def test_each_native_part_reads_as_its_own_class_however_the_object_dies(shape, lifetime, metaclass):
    definitions, reported = SHAPES[shape]
    ending, expected = LIFETIMES[lifetime]
    done = run_python(IMPORTS + textwrap.dedent(definitions) + METACLASSES[metaclass] + "\n" + BUILD + ending
                      + "\n")
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [reported if line == "R" else line for line in expected]
    assert done.stderr == ""
