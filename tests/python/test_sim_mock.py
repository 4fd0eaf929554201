"""The sim.mock submodule: the Python face of the process-wide mock platform."""

import math
import sys
import time

import pytest

import sim
from sim import mock
from support import float32

DEFAULT_CAP_S = 0.05
FULL_SPEED_M_S = 0.9  # 30 rad/s on a 3 cm wheel
# Yaw rate per rad/s of the left wheel alone: -(0.03 m / 0.15 m).
YAW_PER_LEFT_RAD_S = -0.2


@pytest.fixture(autouse=True)
def platform_reset():
    """The platform outlives every test: leave it detached, idle and on defaults."""
    yield
    mock.detach()
    mock.enable_auto_tick(False)
    mock.set_auto_tick_max_step(DEFAULT_CAP_S)
    for port in range(4):
        mock.set_motor_command(port, 0)


def instant_motors():
    """Wheels that reach their command within one tick, so motion is linear in time."""
    motors = sim.SimMotorMap()
    motors.motor_time_constant_sec = 0.0
    return motors


def line_map(y_cm=0.0):
    """An open field with one black line along x at y_cm."""
    segment = sim.MapSegment()
    segment.kind = 0
    segment.x1, segment.y1, segment.x2, segment.y2 = -100.0, y_cm, 100.0, y_cm
    segment.width_cm = 2.0
    world_map = sim.WorldMap()
    world_map.segments = [segment]
    return world_map


def configure(start=None, motors=None, world_map=None):
    mock.configure(sim.RobotConfig(), motors or sim.SimMotorMap(), world_map or sim.WorldMap(),
                   start or sim.Pose2D())


def drive_straight(percent):
    mock.set_motor_command(0, percent)
    mock.set_motor_command(1, percent)


def test_submodule_face():
    import sim.mock as imported

    assert imported is mock is sim.mock is sys.modules["sim.mock"]
    assert mock.__doc__ == ("Helpers for driving the process-wide MockPlatform singleton. "
                            "Only present when the library is built with DRIVER_BUNDLE=mock.")
    functions = [name for name in vars(mock) if not name.startswith("__")]
    assert functions == [
        "configure", "detach", "has_sim", "pose", "yaw_rate", "tick", "enable_auto_tick",
        "set_auto_tick_max_step", "attach_line_sensor", "attach_distance_sensor",
        "set_motor_command", "read_odometry", "reset_origin", "read_analog",
    ]


@pytest.mark.parametrize("name, signature, doc", [
    ("configure", "configure(robot: sim.RobotConfig, motors: sim.SimMotorMap, map: ",
     "Attach a fresh SimWorld to the MockPlatform singleton with the given config and scene. After this, "
     "HAL Motor::setSpeed writes drive the sim and MockOdometry reports its pose."),
    ("detach", "detach() -> None",
     "Detach the sim from MockPlatform. MockOdometry goes back to reporting zero."),
    ("has_sim", "has_sim() -> bool", None),
    ("pose", "pose() -> sim.Pose2D", None),
    ("yaw_rate", "yaw_rate() -> float", None),
    ("tick", "tick(dt_seconds: float) -> None",
     "Manually advance the sim by dt seconds. Use this from pytest for fully deterministic runs."),
    ("enable_auto_tick", "enable_auto_tick(enabled: bool) -> None",
     "When enabled, every call into the mock HAL that reads sim state (getAnalog, readOdometry, gyroZ) "
     "first advances the sim by the wall-clock delta since the last tick."),
    ("set_auto_tick_max_step", "set_auto_tick_max_step(max_dt_seconds: float) -> None",
     "Cap on how far a single auto-tick advances the sim (default 50 ms)."),
    ("attach_line_sensor",
     "attach_line_sensor(analog_port: int, forward_cm: float, strafe_cm: float, name: str = '') -> None", None),
    ("attach_distance_sensor",
     "attach_distance_sensor(analog_port: int, forward_cm: float, strafe_cm: float, "
     "mount_angle_rad: float = 0.0, max_range_cm: float = 100.0, name: str = '') -> None", None),
    ("set_motor_command", "set_motor_command(port: int, signed_percent: int) -> None",
     "Write a motor command through the MockPlatform HAL path — the same one the real Motor::setSpeed "
     "uses. This drives the attached SimWorld."),
    ("read_odometry", "read_odometry() -> tuple[float, float, float, float]",
     "Return the current odometry snapshot as (x_m, y_m, heading_rad, yaw_rate_rad_s), relative to the "
     "last reset / configure. Auto-ticks if enabled."),
    ("reset_origin", "reset_origin() -> None",
     "Capture the current ground-truth pose as the new odometry origin. After this, read_odometry() "
     "reports motion relative to the captured pose. Mirrors STM32 coprocessor reset behavior."),
    ("read_analog", "read_analog(port: int) -> int",
     "Read an analog value through the mock HAL path. Auto-ticks if enabled and returns the sim sensor "
     "value when one is bound to `port`, otherwise the stock static analog value."),
])
def test_signatures_and_docstrings(name, signature, doc):
    signature_line, _, rest = getattr(mock, name).__doc__.partition("\n")
    assert signature_line.startswith(signature)
    assert rest.strip() == (doc or "")


# Port, signed percent, the wheel speed the world then targets (rad/s) on that port.
@pytest.mark.parametrize("port, percent, wheel_rad_s", [
    (0, 50, 15.0),
    (0, -100, -30.0),
    (0, 0, 0.0),
    (0, 250, 30.0),  # clamped by the world to 100 percent
    (1, 50, 15.0),
    (0, 2**30, 30.0),  # saturated duty, still full forward
    (0, -2**31, -30.0),
])
def test_set_motor_command_reaches_the_world(port, percent, wheel_rad_s):
    configure()
    mock.set_motor_command(port, percent)
    mock.tick(2.0)  # twenty time constants: the wheel has reached its target
    yaw_per_wheel = YAW_PER_LEFT_RAD_S if port == 0 else -YAW_PER_LEFT_RAD_S
    assert mock.yaw_rate() == pytest.approx(yaw_per_wheel * wheel_rad_s, abs=1e-4)


def test_set_motor_command_on_a_missing_port_changes_nothing():
    configure(motors=instant_motors())
    for port in (4, 255):
        mock.set_motor_command(port, 100)
    mock.tick(1.0)
    assert mock.read_odometry() == (0.0, 0.0, 0.0, 0.0)


@pytest.mark.parametrize("call", [
    lambda: mock.set_motor_command(256, 10),
    lambda: mock.set_motor_command(-1, 10),
    lambda: mock.set_motor_command(0.0, 10),
    lambda: mock.set_motor_command(0, 2**31),
    lambda: mock.set_motor_command(0, 1.5),
    lambda: mock.read_analog(256),
    lambda: mock.attach_line_sensor(-1, 0.0, 0.0),
    lambda: mock.tick("0.1"),
    lambda: mock.configure(None, sim.SimMotorMap(), sim.WorldMap(), sim.Pose2D()),
    lambda: mock.configure(sim.RobotConfig(), sim.SimMotorMap(), None, sim.Pose2D()),
], ids=["port-256", "port-negative", "port-float", "percent-2^31", "percent-float", "analog-256",
        "analog-negative", "dt-str", "robot-none", "map-none"])
def test_unconvertible_arguments_raise_type_error(call):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        call()
    assert not mock.has_sim()


def test_arguments_by_keyword_and_lenient_conversions():
    mock.configure(robot=sim.RobotConfig(), motors=instant_motors(), map=line_map(), start_pose=sim.Pose2D())
    mock.attach_line_sensor(analog_port=2, forward_cm=0, strafe_cm=0, name="centre")
    mock.attach_distance_sensor(analog_port=3, forward_cm=0, strafe_cm=0)
    mock.set_motor_command(port=0, signed_percent=100)
    mock.set_motor_command(port=1, signed_percent=100)
    mock.tick(dt_seconds=1)  # an int converts to float
    mock.enable_auto_tick(None)  # None counts as False
    assert mock.read_analog(port=2) == 0
    assert mock.read_analog(port=3) == 275  # nothing within range
    assert mock.read_odometry()[0] == pytest.approx(FULL_SPEED_M_S, abs=1e-4)


def test_without_a_world_everything_is_zero():
    configure(start=sim.Pose2D(30.0, 40.0, 1.0), motors=instant_motors())
    drive_straight(100)
    mock.tick(0.5)
    mock.detach()
    assert not mock.has_sim()
    mock.tick(1.0)
    mock.reset_origin()
    mock.attach_line_sensor(2, 0.0, 0.0)
    assert mock.read_odometry() == (0.0, 0.0, 0.0, 0.0)
    assert mock.yaw_rate() == 0.0
    pose = mock.pose()
    assert (pose.x, pose.y, pose.theta) == (0.0, 0.0, 0.0)
    assert 0 <= mock.read_analog(2) <= 1023


def test_odometry_is_relative_to_the_origin_in_metres():
    configure(start=sim.Pose2D(100.0, 50.0, math.pi / 2), motors=instant_motors())
    assert mock.has_sim()
    assert mock.read_odometry() == (0.0, 0.0, 0.0, 0.0)
    drive_straight(100)
    mock.tick(0.1 / FULL_SPEED_M_S)  # 10 cm along the heading, +y on the field
    pose = mock.pose()
    assert (pose.x, pose.y) == (pytest.approx(100.0, abs=1e-3), pytest.approx(60.0, abs=1e-3))
    x_m, y_m, heading, yaw_rate = mock.read_odometry()
    assert x_m == pytest.approx(0.1, abs=1e-5)
    assert y_m == pytest.approx(0.0, abs=1e-5)
    assert heading == pytest.approx(0.0, abs=1e-6)
    assert yaw_rate == 0.0

    mock.reset_origin()
    assert mock.read_odometry()[:3] == (0.0, 0.0, 0.0)



def test_odometry_converts_to_metres_in_single_precision():
    configure(motors=instant_motors())
    drive_straight(100)
    mock.tick(0.1)
    assert mock.pose().x == 9.0
    # The float32 product with the float32 nearest 0.01, not the double 0.09.
    assert mock.read_odometry()[:2] == (float32(9.0 * float32(0.01)), 0.0)


def test_odometry_reports_turns_and_yaw_rate():
    configure(motors=instant_motors())
    mock.set_motor_command(1, 50)  # right wheel only: counter-clockwise
    mock.tick(0.25)
    _, _, heading, yaw_rate = mock.read_odometry()
    assert yaw_rate == pytest.approx(3.0, abs=1e-5)
    assert heading == pytest.approx(0.75, abs=1e-5)
    assert yaw_rate == mock.yaw_rate()


def test_a_second_configure_starts_a_fresh_world():
    configure(motors=instant_motors(), world_map=line_map())
    mock.attach_line_sensor(2, 0.0, 0.0)
    drive_straight(100)
    mock.tick(0.1)
    assert mock.read_analog(2) == 0

    second = sim.Pose2D(10.0, 20.0, 0.5)
    configure(start=second, motors=instant_motors(), world_map=line_map(y_cm=20.0))
    assert abs(mock.read_analog(2) - 512) < 60  # the sensor went with the first world
    pose = mock.pose()
    assert (pose.x, pose.y, pose.theta) == (10.0, 20.0, pytest.approx(0.5))
    mock.tick(0.1)
    assert mock.read_odometry() == (0.0, 0.0, 0.0, 0.0)  # fresh wheel commands


def test_configure_copies_the_map():
    world_map = line_map()
    configure(world_map=world_map)
    world_map.segments = []
    mock.attach_line_sensor(2, 0.0, 0.0)
    assert mock.read_analog(2) == 0


def test_configure_leaves_the_callers_map_alone():
    world_map = line_map(y_cm=5.0)
    configure(world_map=world_map)
    (segment,) = world_map.segments
    assert (segment.kind, segment.y1, segment.width_cm) == (0, 5.0, 2.0)


def test_analog_reads_sensors_then_stock_values():
    configure(world_map=line_map())
    mock.attach_line_sensor(2, 0.0, 0.0)
    mock.attach_line_sensor(4, 0.0, 30.0, "off the line")
    mock.attach_distance_sensor(5, 0.0, 0.0, max_range_cm=50.0)
    mock.attach_line_sensor(6, 0.0, 0.0)  # no such analog port on the board
    assert [mock.read_analog(port) for port in (2, 4, 5, 6, 255)] == [0, 1023, 275, 0, 0]
    stock = [mock.read_analog(port) for port in (0, 1, 3) for _ in range(20)]
    assert all(isinstance(value, int) and abs(value - 512) < 60 for value in stock)


def test_pose_and_yaw_rate_never_advance_the_world():
    configure(motors=instant_motors())
    drive_straight(100)
    mock.enable_auto_tick(True)
    time.sleep(0.02)
    assert mock.pose().x == 0.0
    assert mock.yaw_rate() == 0.0
    assert mock.read_analog(6) == 0  # not a port: no tick either
    assert mock.pose().x == 0.0


def test_reads_do_not_advance_without_auto_tick():
    configure(motors=instant_motors())
    drive_straight(100)
    time.sleep(0.02)
    mock.read_analog(0)
    assert mock.read_odometry() == (0.0, 0.0, 0.0, 0.0)


def advanced_seconds_after(sleep_s, read):
    """Drive at full speed with auto-tick on, sleep, read once.

    Returns the seconds of driving simulated and the wall time that the read
    could at most have seen, which on a loaded machine can be well above sleep_s.
    """
    configure(motors=instant_motors())
    drive_straight(100)
    started = time.monotonic()
    mock.enable_auto_tick(True)
    time.sleep(sleep_s)
    read()
    elapsed = time.monotonic() - started
    return mock.pose().x / 100.0 / FULL_SPEED_M_S, elapsed


@pytest.mark.parametrize("read", [mock.read_odometry, lambda: mock.read_analog(0)],
                         ids=["odometry", "analog"])
def test_auto_tick_is_capped_per_step(read):
    advanced, _ = advanced_seconds_after(0.2, read)
    assert advanced == pytest.approx(DEFAULT_CAP_S, abs=1e-4)


def test_auto_tick_with_a_larger_cap_follows_the_wall_clock():
    cap_s = 0.5
    mock.set_auto_tick_max_step(cap_s)
    advanced, elapsed = advanced_seconds_after(0.2, mock.read_odometry)
    assert 0.2 - 1e-4 <= advanced <= min(elapsed, cap_s) + 1e-4


def test_auto_tick_cap_ignores_values_that_are_not_positive():
    for ignored in (0.0, -1.0, math.nan):
        mock.set_auto_tick_max_step(ignored)
    advanced, _ = advanced_seconds_after(0.2, mock.read_odometry)
    assert advanced == pytest.approx(DEFAULT_CAP_S, abs=1e-4)


def walled_field():
    world_map = line_map(y_cm=50.0)
    world_map.width_cm = world_map.height_cm = 100.0
    return world_map


@pytest.mark.parametrize("value", [math.nan, math.inf, -math.inf, 1e30, -1e30, 1e300, 5e-324])
def test_extreme_numbers_neither_crash_nor_hang(value):
    mock.configure(sim.RobotConfig(), sim.SimMotorMap(), walled_field(), sim.Pose2D(value, 50.0, value))
    mock.attach_line_sensor(2, value, value)
    mock.attach_distance_sensor(3, 0.0, value, value, value)
    mock.set_motor_command(0, 2**31 - 1)
    mock.set_motor_command(1, -2**31)
    mock.set_auto_tick_max_step(value)
    mock.enable_auto_tick(True)
    for dt in (value, 1e6, 0.05):
        mock.tick(dt)
        mock.read_odometry()
        mock.reset_origin()
        assert all(0 <= mock.read_analog(port) <= 1023 for port in range(6))
