"""Import of sim: the namespace order, the docstring and the map package's objects."""

import sys
import textwrap

import sim
import tavrik.map
from support import run_python

DOC = (
    "libvorn simulation bindings \u2014 pure 2D kinematic sim with walls, line sensors, "
    "and distance sensors. See scenes/README.md for the map file format."
)


def test_namespace_in_registration_order():
    names = [n for n in vars(sim) if not n.startswith("__") or n == "__doc__"]
    assert names == [
        "__doc__", "Pose2D", "Vec2", "SensorMount", "RobotConfig", "DrivetrainKind", "SimMotorMap",
        "WorldMap", "MapSegment", "PlandraParseError", "SimWorld", "mock",
    ]
    assert sim.__doc__ == DOC
    assert sys.modules["sim.mock"] is sim.mock


def test_map_types_are_the_packages_own_objects():
    for name in ("WorldMap", "MapSegment", "PlandraParseError"):
        assert getattr(sim, name) is getattr(tavrik.map, name)


def test_drivetrain_kind_is_a_plain_enumeration():
    assert int(sim.DrivetrainKind.MECANUM) == 1
    assert int(sim.DrivetrainKind.DIFFERENTIAL) == 0
    assert not hasattr(sim, "MECANUM")
    assert not hasattr(sim.DrivetrainKind.MECANUM, "__add__")


def run_isolated(prelude):
    code = textwrap.dedent(prelude) + textwrap.dedent(
        """
        try:
            import sim
        except ImportError as e:
            print(type(e).__name__, e, "|", type(e.__cause__).__name__)
        else:
            print("imported")
        """
    )
    done = run_python(code)
    assert done.returncode == 0, done.stderr
    return done.stdout.strip()


def test_failed_map_import_fails_the_import_with_its_cause():
    blocked = run_isolated("import sys\nsys.modules['tavrik.map'] = None\n")
    assert blocked == "ImportError initialization failed | ModuleNotFoundError"
    # A map package without the attributes fails the same way.
    bare = run_isolated(
        """
        import sys, types
        sys.modules['tavrik.map'] = types.ModuleType('tavrik.map')
        """
    )
    assert bare == "ImportError initialization failed | AttributeError"


def test_import_after_a_failed_map_import_fails_alike_then_succeeds_once_the_cause_is_gone():
    attempt = """
        try:
            import sim
        except ImportError as e:
            print(e, "|", type(e.__cause__).__name__)
        else:
            print("imported", sim.Pose2D(1.0, 2.0).y, sim.SimWorld().pose.x)
        """
    attempt = textwrap.dedent(attempt)
    done = run_python("import sys\nsys.modules['tavrik.map'] = None\n" + attempt + attempt
                      + "del sys.modules['tavrik.map']\n" + attempt)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [
        "initialization failed | ModuleNotFoundError",
        "initialization failed | ModuleNotFoundError",
        "imported 2.0 0.0",
    ]
