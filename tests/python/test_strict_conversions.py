"""Text takes str only and integers take only integer objects, in every module, also inside containers."""

import pathlib
from decimal import Decimal
from fractions import Fraction

import pytest

import gainsette
import libvorn_mock as robot
import sim
import tavrik.map as tmap
from support import run_python


class FloatLike:
    """What numpy.float32 offers: __float__ and __int__, but no __index__."""

    def __float__(self):
        return 2.5

    def __int__(self):
        return 2


class IndexOnly:
    """An integer by __index__ alone."""

    def __index__(self):
        return 3


NOT_INTEGERS = [Fraction(5, 2), Decimal("2.9"), FloatLike(), 2.5]
NOT_TEXT = [b"dir", b"\xff\xfe", bytearray(b"dir")]

INT_FIELDS = [
    (gainsette.CharacterizeConfig, "trials"),
    (gainsette.StaticFrictionConfig, "dwell_ms"),
    (gainsette.MotionTuneConfig, "max_iterations"),
    (sim.SensorMount, "analog_port"),
    (sim.SimMotorMap, "left_port"),
    (robot.UnifiedMotionPidConfig, "recovery_cycles"),
    (robot.IImu, "yaw_axis"),
    (tmap.MapSegment, "kind"),
]

TEXT_FIELDS = [
    (gainsette.FirmwarePidConfig, "csv_dir"),
    (sim.RobotConfig, "drive_type"),
    (sim.SensorMount, "name"),
]

FIELD_CASES = [(cls, field, NOT_INTEGERS, IndexOnly(), 3) for cls, field in INT_FIELDS] + [
    (cls, field, NOT_TEXT, "é→", "é→") for cls, field in TEXT_FIELDS]


@pytest.mark.parametrize("cls, field, refused, accepted, stored", FIELD_CASES,
                         ids=[f"{c[0].__name__}.{c[1]}" for c in FIELD_CASES])
def test_fields_refuse_other_types_and_keep_their_value(cls, field, refused, accepted, stored):
    record = cls()
    before = getattr(record, field)
    for value in refused:
        with pytest.raises(TypeError):
            setattr(record, field, value)
        assert getattr(record, field) == before
    setattr(record, field, accepted)
    assert getattr(record, field) == stored


def test_containers_of_the_pipeline_configuration_convert_each_element_strictly():
    config = gainsette.GainsetteConfig()
    refused = [
        ("characterize_axes", ["forward", b"lateral"]),
        ("motion_params", [b"\xff"]),
        ("max_velocities", {b"vx": 1.0}),
        ("max_bemf_speeds", {0: Fraction(5, 2)}),
        ("max_bemf_speeds", {Decimal("1"): 100}),
        ("max_bemf_speeds", {0: FloatLike()}),
    ]
    for field, value in refused:
        with pytest.raises(TypeError):
            setattr(config, field, value)
    assert config.characterize_axes == [] and config.motion_params == []
    assert config.max_velocities == {} and config.max_bemf_speeds is None

    config.max_bemf_speeds = {IndexOnly(): IndexOnly()}
    assert config.max_bemf_speeds == {3: 3}


@pytest.mark.parametrize(
    "call",
    [
        lambda: sim.SimWorld().attach_line_sensor(0, 0.0, 0.0, b"left"),
        lambda: sim.SimWorld().attach_distance_sensor(0, 0.0, 0.0, name=b"\xff"),
        lambda: sim.mock.attach_line_sensor(0, 0.0, 0.0, name=b"left"),
        lambda: sim.mock.attach_distance_sensor(0, 0.0, 0.0, 0.0, 100.0, b"front"),
        lambda: sim.SimWorld().set_motor_command(Fraction(1, 1), 50),
        lambda: sim.SimWorld().set_motor_command(0, Decimal("50")),
        lambda: sim.SimWorld().read_analog(FloatLike()),
        lambda: sim.mock.set_motor_command(0, Fraction(101, 2)),
        lambda: sim.mock.read_analog(Decimal("2")),
    ],
)
def test_text_and_int_arguments_are_refused_in_other_types(call):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        call()


def test_int_arguments_accept_integer_objects():
    world = sim.SimWorld()
    world.attach_line_sensor(IndexOnly(), 0.0, 0.0, "left")
    assert world.read_analog(IndexOnly()) is not None


# A conversion that runs Python code (Key.__index__) may drop the container's references to its items; the
# items are held while they are converted. Each case runs in a fresh interpreter, where a read of a freed
# item would crash it: 100 rounds, and the allocations of Value reuse freed memory at once.
CLEARING_CONTAINERS = """
    import sys
    sys.path.insert(0, %r)
    import gainsette, libvorn_mock as robot
    from robot_doubles import Robot

    class Value:
        def __index__(self):
            return len([object() for _ in range(100)])

    class Key:
        def __index__(self):
            held.clear()
            return 1

        def __hash__(self):
            return 1

    bot = Robot([])
    setter = gainsette.Gainsetter(bot.drive, bot.odometry, bot.motion_pid_config)
    cfg = gainsette.GainsetteConfig()
    for _ in range(100):
        held = %s
        result = %s
    print(repr(result))
"""


@pytest.mark.parametrize(
    "container, use, expected",
    [
        ("{Key(): Value()}", "setattr(cfg, 'max_bemf_speeds', held) or cfg.max_bemf_speeds", {1: 100}),
        ("{Key(): Value()}", "gainsette.FirmwarePidTuner([]).tune(held, gainsette.FirmwarePidConfig())", {}),
        ("{Key(): Value()}", "setter.run_firmware_pid(gainsette.FirmwarePidConfig(), held)", {}),
        ("[Key()]", "robot.DriveCommandResult(held, False).wheel_commands", [1.0]),
    ],
    ids=["config field", "firmware tuner", "gainsetter", "list"],
)
def test_a_container_holds_its_items_while_their_conversion_empties_it(container, use, expected):
    done = run_python(CLEARING_CONTAINERS % (str(pathlib.Path(__file__).parent), container, use))
    assert done.returncode == 0, done.stderr
    assert done.stdout == repr(expected) + "\n"
