"""The simulated robot in libvorn_mock: drivers over sim.mock's platform, by hand or in one call."""

import gc
import time
import weakref

import pytest

import libvorn_mock as lm
import sim
from sim import mock

NO_SIM = "no simulation configured: call sim.mock.configure first"


@pytest.fixture(autouse=True)
def platform_reset():
    """The platform and the firmware loops outlive every test: leave them detached and idle."""
    yield
    for port in range(4):
        lm.SimMotor(port).stop()
    mock.detach()
    mock.enable_auto_tick(False)


def configure(kind=sim.DrivetrainKind.DIFFERENTIAL, **fields):
    motors = sim.SimMotorMap()
    motors.kind = kind
    for name, value in fields.items():
        setattr(motors, name, value)
    mock.configure(sim.RobotConfig(), motors, sim.WorldMap(), sim.Pose2D())


def tick(seconds, step=0.005):
    for _ in range(round(seconds / step)):
        mock.tick(step)


def test_without_a_simulation_the_robot_and_the_truth_refuse():
    with pytest.raises(RuntimeError, match="^" + NO_SIM + "$"):
        lm.SimRobot()
    with pytest.raises(RuntimeError, match="^" + NO_SIM + "$"):
        lm.ground_truth()


@pytest.mark.parametrize("kind, ports, lateral, truth", [
    (sim.DrivetrainKind.DIFFERENTIAL, [0, 1], False, {"forward": 0.9, "lateral": 0.0, "angular": 12.0}),
    (sim.DrivetrainKind.MECANUM, [0, 1, 2, 3], True, {"forward": 0.9, "lateral": 0.9, "angular": 6.0}),
])
def test_the_robot_follows_the_motor_map(kind, ports, lateral, truth):
    configure(kind)
    robot = lm.SimRobot()
    assert [m.get_port() for m in robot.motors] == ports
    assert all(isinstance(m, lm.SimMotor) for m in robot.motors)
    assert [m.get_port() for m in robot.drive.kinematics.motors()] == ports
    assert robot.drive.kinematics.supports_lateral() is lateral
    assert isinstance(robot.odometry, lm.IOdometry)
    assert isinstance(robot.motion_pid_config, lm.UnifiedMotionPidConfig)
    expected = pytest.approx(sim.SimMotorMap().ticks_to_rad)
    assert all(m.get_calibration().ticks_to_rad == expected for m in robot.motors)
    found = lm.ground_truth()
    assert found["max_velocity"] == pytest.approx(truth, abs=1e-5)
    assert found["ticks_to_rad"] == expected
    assert found["command_latency_s"] == pytest.approx(0.03)
    assert found["breakaway_percent"] == 1  # no friction: the least power turns the motor


def test_attributes_are_read_only_and_the_same_objects_each_time():
    configure()
    robot = lm.SimRobot()
    for name in ("drive", "odometry", "motion_pid_config", "motors"):
        with pytest.raises(AttributeError):
            setattr(robot, name, None)
    assert robot.drive is robot.drive
    assert robot.motors[1] is robot.motors[1]
    robot.motion_pid_config.distance_tolerance = 0.02
    assert robot.motion_pid_config.distance_tolerance == 0.02


def test_what_python_holds_keeps_the_robot_alive():
    configure()
    robot = lm.SimRobot()
    motor, drive, odometry = robot.motors[0], robot.drive, robot.odometry
    del robot
    gc.collect()
    motor.set_speed(100)
    drive.kinematics.motors()[1].set_speed(100)
    tick(1.0)
    assert motor.get_bemf() > 2900
    assert odometry.get_displacement().forward > 0.7


@pytest.mark.parametrize("take", [
    lambda robot: robot.motors[1],
    lambda robot: robot.drive.kinematics.motors()[1],
], ids=["robot.motors", "drive.kinematics.motors()"])
def test_a_motor_handed_out_keeps_the_robot_alive_until_it_goes(take):
    configure()
    robot = lm.SimRobot()
    motor = take(robot)
    alive = weakref.ref(robot)
    del robot
    gc.collect()
    assert alive() is not None
    motor.set_speed(50)
    tick(1.0)
    assert motor.get_bemf() == 1500
    del motor
    gc.collect()
    assert alive() is None


def test_a_drive_built_by_hand_moves_the_world_and_odometry_follows_the_belief():
    configure()
    left, right = lm.SimMotor(0), lm.SimMotor(1)
    kinematics = lm.DifferentialKinematics(left, right)
    drive = lm.Drive(kinematics, lm.SimGyro())
    odometry = lm.WheelOdometry(kinematics)
    for motor in (left, right):
        calibration = motor.get_calibration()
        calibration.ticks_to_rad *= 1.1
        motor.set_calibration(calibration)
    drive.set_velocity(lm.ChassisVelocity(0.3, 0.0, 0.0))
    for _ in range(200):
        drive.update(0.005)
        mock.tick(0.005)
    drive.hard_stop()
    true_forward = mock.read_odometry()[0]
    assert true_forward == pytest.approx(0.27, abs=0.03)
    assert odometry.get_displacement().forward == pytest.approx(1.1 * true_forward, rel=0.005)


def test_motors_built_inline_live_as_long_as_their_kinematics():
    configure(sim.DrivetrainKind.MECANUM)
    kinematics = lm.MecanumKinematics(lm.SimMotor(0), lm.SimMotor(1), lm.SimMotor(2), lm.SimMotor(3))
    gc.collect()
    assert kinematics.supports_lateral()
    kinematics.apply_raw_power(lm.ChassisVelocity(0.0, 1.0, 0.0), 80)
    tick(1.0)
    assert [m.get_bemf() for m in kinematics.motors()] == [2400, -2400, -2400, 2400]
    assert mock.pose().y > 50.0  # strafed left


def test_on_the_real_clock_reads_advance_the_world():
    configure()
    robot = lm.SimRobot()
    mock.enable_auto_tick(True)
    left, right = robot.motors
    left.set_firmware_pid(0.05, 1.0, 0.0)
    left.set_velocity(1500)
    right.set_speed(50)
    deadline = time.monotonic() + 0.5
    while time.monotonic() < deadline:
        robot.odometry.get_heading()
        time.sleep(0.002)
    assert left.get_bemf() == pytest.approx(1500, abs=100)
    assert right.get_bemf() == pytest.approx(1500, abs=100)
    assert robot.odometry.get_displacement().forward > 0.1
