"""The __init__ of a bound class called on an object of a native class derived from it: refused with
TypeError naming both classes, and the object works afterwards. A Python subclass of an interface
still builds through the interface's own __init__."""

import textwrap

import pytest

import gainsette
import libvorn_mock as lm
import sim
import tavrik.map as tmap
from support import bound_classes, run_python

# A use of an object under each base that reaches its native part.
USES = {
    "IMotor": "obj.get_port()",
    "IKinematics": "[m.get_port() for m in obj.motors()]",
    "IImu": "obj.read_gyro().z",
    "IOdometry": "(obj.update(0.01), obj.get_heading())",
}
# base, native class, its arguments, what the use gives.
BUILT_IN_PYTHON = [
    ("IMotor", "SimMotor", "0", "0"),
    ("IKinematics", "DifferentialKinematics", "lm.SimMotor(0), lm.SimMotor(1)", "[0, 1]"),
    ("IKinematics", "MecanumKinematics", "*[lm.SimMotor(port) for port in range(4)]", "[0, 1, 2, 3]"),
    ("IImu", "SimGyro", "", "0.0"),
    ("IOdometry", "WheelOdometry", "lm.DifferentialKinematics(lm.SimMotor(0), lm.SimMotor(1))",
     "(None, 0.0)"),
]
# base, native class, drivetrain of the configured robot, the robot's part, what the use gives.
PARTS_OF_A_ROBOT = [
    ("IMotor", "SimMotor", "DIFFERENTIAL", "motors[1]", "1"),
    ("IKinematics", "SimKinematics", "DIFFERENTIAL", "drive.kinematics", "[0, 1]"),
    ("IKinematics", "SimKinematics", "MECANUM", "drive.kinematics", "[0, 1, 2, 3]"),
    ("IImu", "SimGyro", "DIFFERENTIAL", "drive.imu", "0.0"),
    ("IOdometry", "WheelOdometry", "DIFFERENTIAL", "odometry", "(None, 0.0)"),
]


def binds_init(cls):
    """Whether the class binds an __init__ of its own, rather than pybind11's "No constructor defined"."""
    return type(vars(cls).get("__init__")).__name__ == "instancemethod"


def test_the_cases_cover_every_native_class_under_a_base_with_an_init_in_every_module():
    pairs = set()
    for cls in bound_classes([gainsette, sim, sim.mock, lm, tmap]).values():
        for base in cls.__mro__[1:-2]:  # not pybind11's own base nor object
            if binds_init(base):
                pairs.add((f"{base.__module__}.{base.__qualname__}", f"{cls.__module__}.{cls.__qualname__}"))
    cases = {(f"libvorn_mock.{base}", f"libvorn_mock.{native}") for base, native, *_ in BUILT_IN_PYTHON}
    cases |= {(f"libvorn_mock.{base}", f"libvorn_mock.{native}") for base, native, *_ in PARTS_OF_A_ROBOT}
    assert pairs == cases
    assert all(binds_init(getattr(lm, native)) for _, native, *_ in BUILT_IN_PYTHON)


def run_on_a_robot(kind, base, code):
    """Runs code in a fresh interpreter, so that an abort fails one test, not the suite, with the
    simulated robot configured and refusal(obj) giving what calling base's __init__ on obj raised."""
    return run_python(textwrap.dedent(f"""
        import libvorn_mock as lm
        import sim
        from sim import mock

        motors = sim.SimMotorMap()
        motors.kind = sim.DrivetrainKind.{kind}
        mock.configure(sim.RobotConfig(), motors, sim.WorldMap(), sim.Pose2D())

        def refusal(obj):
            try:
                lm.{base}.__init__(obj)
            except TypeError as error:
                return str(error)
            return "accepted"
    """) + textwrap.dedent(code))


def refused(base, native):
    return f"{base}.__init__() cannot initialise a {native}: only {native}.__init__ builds one"


@pytest.mark.parametrize("base, native, args, gives", BUILT_IN_PYTHON, ids=[c[1] for c in BUILT_IN_PYTHON])
def test_a_base_init_in_a_native_subclass_init_is_refused_and_the_native_init_builds(base, native, args,
                                                                                   gives):
    done = run_on_a_robot("DIFFERENTIAL", base, f"""
        class Mine(lm.{native}):
            def __init__(self, *args):
                self.refusal = refusal(self)
                lm.{native}.__init__(self, *args)

        obj = Mine({args})
        print(obj.refusal)
        print({USES[base]})
    """)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [refused(base, native), gives]


@pytest.mark.parametrize("base, native, kind, part, gives", PARTS_OF_A_ROBOT,
                         ids=[f"{c[3]}-{c[2]}" for c in PARTS_OF_A_ROBOT])
def test_a_base_init_on_a_part_of_a_robot_is_refused_and_the_part_works(base, native, kind, part, gives):
    done = run_on_a_robot(kind, base, f"""
        robot = lm.SimRobot()
        obj = robot.{part}
        print(type(obj).__name__)
        print(refusal(obj))
        print({USES[base]})
    """)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [native, refused(base, native), gives]


# Each use reaches the object's native part, which an object whose __init__ never ran refuses.
@pytest.mark.parametrize("interface, overrides, use, gives", [
    (lm.IMotor, {"get_port": lambda self: 7}, lambda obj: lm.IMotor.get_port(obj), 7),
    (lm.IKinematics, {"supports_lateral": lambda self: True},
     lambda obj: lm.IKinematics.supports_lateral(obj), True),
    (lm.IImu, {}, lambda obj: obj.yaw_scale, 1.0),
    (lm.IOdometry, {"get_heading": lambda self: 0.5}, lambda obj: lm.IOdometry.get_heading(obj), 0.5),
], ids=["IMotor", "IKinematics", "IImu", "IOdometry"])
@pytest.mark.parametrize("init", ["explicit", "super"])
def test_a_python_subclass_of_an_interface_builds_through_the_interfaces_init(interface, overrides, use,
                                                                            gives, init):
    def __init__(self):
        if init == "explicit":
            interface.__init__(self)
        else:
            super(double, self).__init__()

    double = type("Double", (interface,), {**overrides, "__init__": __init__})
    assert use(double()) == gives
