"""The simulator's records: defaults, field conversions and the pose text."""

import math

import pytest

import sim
from support import float32



def test_pose_constructors_degrees_and_text():
    assert repr(sim.Pose2D()) == "Pose2D(x=0.000000, y=0.000000, theta=0.000000)"
    assert repr(sim.Pose2D(12.5, -3, 0)) == "Pose2D(x=12.500000, y=-3.000000, theta=0.000000)"
    assert repr(sim.Pose2D(0, 0, -0.0)) == "Pose2D(x=0.000000, y=0.000000, theta=-0.000000)"
    assert repr(sim.Pose2D(1e20, 0.1)) == "Pose2D(x=100000002004087734272.000000, y=0.100000, theta=0.000000)"
    ints = sim.Pose2D(1, 2)
    assert (ints.x, ints.y, ints.theta) == (1.0, 2.0, 0.0)
    half = sim.Pose2D.from_degrees(0, 0, 180)
    assert half.theta == float32(math.pi) and half.theta_deg == 180.0
    assert sim.Pose2D.from_degrees(0, 0, 360).theta == float32(2 * float32(math.pi))
    assert sim.Pose2D.__init__.__doc__.count("Construct a pose. x,y in centimeters, theta in radians.") == 1
    assert "Convenience constructor taking theta in degrees." in sim.Pose2D.from_degrees.__doc__
    with pytest.raises(AttributeError):
        half.theta_deg = 1.0


def test_defaults():
    robot = sim.RobotConfig()
    assert (robot.width_cm, robot.length_cm, robot.drive_type) == (18.0, 18.0, "differential")
    assert (robot.wheel_radius_m, robot.track_width_m) == (float32(0.03), float32(0.15))
    motors = sim.SimMotorMap()
    assert motors.kind == sim.DrivetrainKind.DIFFERENTIAL
    assert (motors.left_port, motors.right_port, motors.bl_port, motors.br_port) == (0, 1, 2, 3)
    assert motors.ticks_to_rad == float32(2 * math.pi / 1440)
    assert motors.max_wheel_velocity_rad_s == 30.0
    assert sim.SensorMount().name == "" and (sim.Vec2().x, sim.Vec2(3, 4).y) == (0.0, 4.0)


def test_float_fields_round_to_float32():
    pose = sim.Pose2D()
    pose.x = 0.1
    pose.y = 7
    assert pose.x == float32(0.1) and isinstance(pose.y, float)
    with pytest.raises(TypeError):
        pose.x = "1"


@pytest.mark.parametrize("bad", [-1, 256, 1.0, 2**70, None])
def test_uint8_fields_refuse_what_does_not_fit(bad):
    mount = sim.SensorMount()
    mount.analog_port = 7
    with pytest.raises(TypeError):
        mount.analog_port = bad
    assert mount.analog_port == 7
    motors = sim.SimMotorMap()
    with pytest.raises(TypeError):
        motors.fl_port = bad


def test_uint8_fields_take_the_full_range_and_bools():
    motors = sim.SimMotorMap()
    motors.left_port = 255
    motors.right_port = True
    assert (motors.left_port, motors.right_port) == (255, 1)
    motors.kind = sim.DrivetrainKind.MECANUM
    assert motors.kind == sim.DrivetrainKind.MECANUM
    with pytest.raises(TypeError):
        motors.kind = 1


def test_sensor_lists_are_copied_in_and_out():
    robot = sim.RobotConfig()
    robot.line_sensors.append(sim.SensorMount())
    assert robot.line_sensors == []
    mount = sim.SensorMount()
    mount.name = "left"
    robot.distance_sensors = (mount,)
    mount.name = "changed"
    robot.distance_sensors[0].name = "changed too"
    assert [m.name for m in robot.distance_sensors] == ["left"]
    for bad in ("ab", b"ab", [1]):
        with pytest.raises(TypeError):
            robot.line_sensors = bad


@pytest.mark.parametrize(
    ("record", "fields"),
    [
        (sim.Pose2D, ["from_degrees", "x", "y", "theta", "theta_deg"]),
        (sim.SensorMount, ["name", "forward_cm", "strafe_cm", "analog_port", "clearance_cm"]),
        (sim.RobotConfig, ["width_cm", "length_cm", "rotation_center_forward_cm", "rotation_center_strafe_cm",
                           "drive_type", "wheel_radius_m", "track_width_m", "wheelbase_m", "line_sensors",
                           "distance_sensors"]),
        (sim.SimMotorMap, ["kind", "left_port", "right_port", "left_inverted", "right_inverted", "fl_port",
                           "fr_port", "bl_port", "br_port", "fl_inverted", "fr_inverted", "bl_inverted",
                           "br_inverted", "max_wheel_velocity_rad_s", "motor_time_constant_sec", "ticks_to_rad",
                           "viscous_drag_coeff", "coulomb_friction_rad_s2", "bemf_noise_stddev"]),
    ],
    ids=lambda v: v.__name__ if isinstance(v, type) else "",
)
def test_fields_in_registration_order(record, fields):
    assert [n for n in vars(record) if not n.startswith("_")] == fields
