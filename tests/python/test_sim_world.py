"""SimWorld from Python: the map view, motion, sensors, the trace and the limit line."""

import gc
import math
import weakref

import pytest

import sim
from support import float32



@pytest.fixture
def world():
    w = sim.SimWorld()
    w.set_pose(sim.Pose2D(50, 50, 0))
    return w


def wall(x1, y1, x2, y2, width=0.0):
    return sim.MapSegment(1, x1, y1, x2, y2, width)


def test_members_in_registration_order():
    assert [n for n in vars(sim.SimWorld) if not n.startswith("_")] == [
        "configure", "set_map", "map", "set_pose", "pose", "yaw_rate_rad_s", "set_motor_command", "tick",
        "attach_line_sensor", "attach_distance_sensor", "detach_sensor", "read_analog", "sensor_world_position",
        "is_sensor_on_black_line", "wheel_omega_left", "wheel_omega_right", "trace", "clear_trace",
    ]


def test_first_tick_from_rest(world):
    world.set_motor_command(0, 50)
    world.set_motor_command(port=1, signed_percent=250)
    world.tick(0.1)
    # 15 * (1 - e^-1), in two sub-steps of 50 ms that compose to it within rounding
    assert world.wheel_omega_left == pytest.approx(15 * (1 - math.exp(-1)), rel=1e-6)
    assert world.wheel_omega_right == pytest.approx(30 * (1 - math.exp(-1)), rel=1e-6)
    assert world.yaw_rate_rad_s == pytest.approx(0.2 * (world.wheel_omega_right - world.wheel_omega_left))
    assert len(world.trace) == 2


@pytest.mark.parametrize("dt", [0.0, -0.1, math.nan, math.inf])
def test_steps_that_do_nothing(world, dt):
    world.set_motor_command(0, 100)
    world.tick(dt)
    assert (world.wheel_omega_left, world.pose.x, len(world.trace)) == (0.0, 50.0, 1)


@pytest.mark.parametrize(
    ("method", "args"),
    [("set_motor_command", (256, 1)), ("set_motor_command", (-1, 1)), ("set_motor_command", (0, 2**31)),
     ("set_motor_command", (0, 1.0)), ("read_analog", (256,)), ("detach_sensor", (-1,)),
     ("set_pose", (None,)), ("set_map", (None,)), ("tick", ("0.1",))],
)
def test_arguments_that_do_not_convert(world, method, args):
    with pytest.raises(TypeError):
        getattr(world, method)(*args)


def test_map_is_a_view_that_keeps_the_world_alive():
    w = sim.SimWorld()
    field = sim.WorldMap(200, 100, [wall(60, 0, 60, 100)])
    w.set_map(field)
    field.width_cm = 1  # the world took a copy
    view = w.map
    assert view.width_cm == 200.0
    w.set_map(sim.WorldMap(300, 50))
    assert view.width_cm == 300.0  # the world's own map, not a copy
    alive = weakref.ref(w)
    del w
    gc.collect()
    assert alive() is not None
    assert view.height_cm == 50.0


def test_sensors_read_and_unbound_ports_are_none(world):
    world.set_map(sim.WorldMap(0, 0, [sim.MapSegment(0, 0, 50, 100, 50, 2), wall(0, 70, 100, 70)]))
    assert world.read_analog(0) is None
    world.attach_line_sensor(0, 0, 0, name="centre")
    world.attach_distance_sensor(analog_port=1, forward_cm=0, strafe_cm=10, mount_angle_rad=math.pi / 2)
    assert (world.read_analog(0), world.read_analog(1)) == (0, 727)
    world.detach_sensor(0)
    assert world.read_analog(0) is None
    mount = sim.SensorMount()
    mount.strafe_cm = 0.5
    assert world.is_sensor_on_black_line(mount)
    position = world.sensor_world_position(mount)
    assert (position.x, position.y) == (50.0, 50.5)


def test_trace_holds_copies_oldest_first(world):
    world.set_motor_command(0, 100)
    world.set_motor_command(1, 100)
    world.tick(0.1)
    trace = world.trace
    trace[0].x = -1
    assert world.trace[0].x == 50.0 and world.trace[1].x > 50.0
    world.clear_trace()
    world.tick(0.1)
    assert len(world.trace) == 1


def test_trace_of_a_python_world_is_unbounded(world):
    # Only the platform's attached world trims its trace.
    world.set_motor_command(0, 10)
    for _ in range(6000):
        world.tick(0.001)
    assert len(world.trace) == 6001
    assert world.trace[0].x == 50.0


def test_wall_stops_and_slides(world):
    world.set_map(sim.WorldMap(0, 0, [wall(60, 0, 60, 100)]))
    world.set_pose(sim.Pose2D.from_degrees(40, 50, 45))
    motors = sim.SimMotorMap()
    motors.motor_time_constant_sec = 0
    world.configure(sim.RobotConfig(), motors)
    world.set_motor_command(0, 100)
    world.set_motor_command(1, 100)
    for _ in range(5):  # 9 cm a tick
        world.tick(0.1)
    assert world.pose.x == pytest.approx(60 - 9 * math.sqrt(2), abs=1e-4)
    assert world.pose.theta == float32(math.pi / 2)


def test_runaway_move_writes_the_limit_line(world, capfd):
    world.set_map(sim.WorldMap(0, 0, [wall(-100, -1000, 10000, -1000)]))
    world.set_pose(sim.Pose2D(0, 0, 0))
    motors = sim.SimMotorMap()
    motors.motor_time_constant_sec = 0
    motors.max_wheel_velocity_rad_s = 30000  # 900 m/s
    robot = sim.RobotConfig()
    robot.track_width_m = 100  # so wide that 50 ms stays one sub-step
    world.configure(robot, motors)
    world.set_motor_command(0, 100)
    world.set_motor_command(1, 100)
    world.tick(0.05)  # 4500 cm in one step
    out, err = capfd.readouterr()
    assert err == "[tavrik-sim] simulateSegment: hit iteration limit (4000); physics truncated at (4000.0, 0.0)\n"
    assert world.pose.x == 4000.0


def extreme_config(value):
    robot = sim.RobotConfig()
    for name in ("width_cm", "length_cm", "rotation_center_forward_cm", "wheel_radius_m", "track_width_m"):
        setattr(robot, name, value)
    motors = sim.SimMotorMap()
    motors.kind = sim.DrivetrainKind.MECANUM
    motors.br_port = 255
    for name in ("max_wheel_velocity_rad_s", "motor_time_constant_sec", "viscous_drag_coeff",
                 "coulomb_friction_rad_s2"):
        setattr(motors, name, value)
    return robot, motors


@pytest.mark.parametrize("value", [math.nan, math.inf, -math.inf, 1e30, -1e30, 1.2e8, 1e300, 5e-324, -5.0])
def test_extreme_numbers_neither_crash_nor_hang(value, capfd):
    w = sim.SimWorld()
    w.configure(*extreme_config(value))
    w.set_map(sim.WorldMap(value, 100, [wall(value, 0, 60, value, value), sim.MapSegment(0, 0, value, 9, 9, value)]))
    w.set_pose(sim.Pose2D(value, 50, value))
    for port in range(256):
        w.attach_distance_sensor(port, value, value, value, value)
    w.attach_line_sensor(0, value, value)
    for port in range(4):
        w.set_motor_command(port, 2**31 - 1)
    for dt in (value, 1e6, 0.05):
        w.tick(dt)
        assert all(0 <= w.read_analog(port) <= 1023 for port in range(256))
    assert -float32(math.pi) <= w.pose.theta <= float32(math.pi) or math.isnan(w.pose.theta)
    capfd.readouterr()  # runaway moves report the pass limit
