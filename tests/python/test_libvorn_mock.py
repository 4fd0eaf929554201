"""The robot library stand-in: records, interfaces implemented in Python, Drive."""

import gc
import math
import weakref

import pytest

import libvorn_mock as robot


class RecordingKinematics(robot.IKinematics):
    def __init__(self, measured=(0.0, 0.0, 0.0), saturated=False):
        super().__init__()
        self.measured = robot.ChassisVelocity(*measured)
        self.saturated = saturated
        self.commands = []
        self.stopped = 0

    def apply_command(self, command, dt):
        self.commands.append((command.vx, command.vy, command.wz, dt))
        return robot.DriveCommandResult([command.vx, command.vy], self.saturated)

    def estimate_velocity(self):
        return self.measured

    def stop(self):
        self.stopped += 1

    def supports_lateral(self):
        return True

    def motors(self):
        return []

    def apply_raw_power(self, direction, power_percent):
        pass


class ConstantGyro(robot.IImu):
    def __init__(self, z=0.0):
        super().__init__()
        self.z = z
        self.reads = 0

    def read_gyro(self):
        self.reads += 1
        return robot.GyroReading(0.0, 0.0, self.z)


def test_gain_records_have_their_defaults_and_are_writable():
    gains = robot.PidGains()
    assert (gains.kp, gains.ki, gains.kd) == (0.0, 0.0, 0.0)
    ff = robot.Feedforward()
    assert (ff.kS, ff.kV, ff.kA) == (0.0, 1.0, 0.0)
    gains.kd = 0.25
    ff.kS = 0.1
    assert gains.kd == 0.25 and ff.kS == 0.1


def test_motion_config_has_positive_limits_and_edits_in_place():
    config = robot.UnifiedMotionPidConfig()
    for limits in (config.distance_limits, config.lateral_limits, config.angular_limits):
        assert limits.max_velocity > 0 and limits.max_acceleration > 0
    assert config.distance_tolerance > 0 and config.angle_tolerance > 0
    config.heading_pid.kp = 5.5
    config.distance_limits.max_velocity = 0.2
    config.recovery_cycles = 4
    assert config.heading_pid.kp == 5.5
    assert config.distance_limits.max_velocity == pytest.approx(0.2)
    assert config.recovery_cycles == 4


MOTION_CONFIG_NUMBERS = [
    "velocity_ff", "speed_scale_decay", "speed_scale_min", "speed_scale_recovery",
    "heading_scale_decay", "heading_scale_min", "heading_scale_recovery", "recovery_cycles",
    "recovery_below", "distance_tolerance", "angle_tolerance", "saturation_heading_error",
    "recovery_heading_error",
]


def test_motion_config_fields_are_positive_and_writable():
    config = robot.UnifiedMotionPidConfig()
    for name in MOTION_CONFIG_NUMBERS:
        assert getattr(config, name) > 0, name
        setattr(config, name, 7)
        assert getattr(config, name) == 7, name
    for block in (config.distance_pid, config.heading_pid):
        assert block.kp > 0
        for name in ("kp", "ki", "kd", "integral_limit", "integral_deadband", "derivative_alpha",
                     "output_min", "output_max"):
            setattr(block, name, 0.5)
            assert getattr(block, name) == 0.5, name
    config.angular_limits = robot.TrapezoidalProfile.Constraints(1.0, 2.0, 3.0)
    assert config.angular_limits.max_deceleration == 3.0


def test_drive_update_calls_back_into_python():
    kinematics = RecordingKinematics(measured=(0.1, 0.0, 7.0))
    gyro = ConstantGyro(z=0.5)
    config = robot.VelocityControlConfig()
    config.vx.pid.kp = 2.0
    drive = robot.Drive(kinematics, gyro, config)
    drive.set_velocity(robot.ChassisVelocity(0.3, 0.0, 0.2))

    result = drive.update(0.02)

    # vx: kV * 0.3 + kp * (0.3 - 0.1); wz held on the gyro's 0.5, not the wheels' 7.
    [(vx, vy, wz, dt)] = kinematics.commands
    assert vx == pytest.approx(0.3 + 2.0 * 0.2)
    assert wz == pytest.approx(0.2)
    assert dt == 0.02
    assert result.wheel_commands == pytest.approx([vx, vy])
    assert gyro.reads == 1
    assert drive.measured_velocity().wz == pytest.approx(0.5)
    drive.hard_stop()
    assert kinematics.stopped == 1
    assert drive.kinematics is kinematics


def test_exception_in_an_override_propagates_as_itself():
    class FailingGyro(ConstantGyro):
        def read_gyro(self):
            raise KeyError("gyro offline")

    drive = robot.Drive(RecordingKinematics(), FailingGyro())
    with pytest.raises(KeyError, match="gyro offline"):
        drive.update(0.01)


def test_missing_override_raises_instead_of_crashing():
    class Incomplete(robot.IImu):
        pass

    drive = robot.Drive(RecordingKinematics(), Incomplete())
    with pytest.raises(RuntimeError, match="read_gyro"):
        drive.update(0.01)


def test_drive_keeps_its_kinematics_and_gyro_alive():
    kinematics = RecordingKinematics()
    gyro = ConstantGyro(z=0.25)
    watch = [weakref.ref(kinematics), weakref.ref(gyro)]
    drive = robot.Drive(kinematics, gyro)
    del kinematics, gyro
    gc.collect()

    assert all(ref() is not None for ref in watch)
    drive.update(0.01)
    assert watch[0]().commands
    del drive
    gc.collect()
    assert all(ref() is None for ref in watch)


def test_profile_limit_error_becomes_value_error():
    profile = robot.TrapezoidalProfile
    with pytest.raises(ValueError, match="max_velocity must be positive"):
        profile.calculate(0.1, profile.State(), profile.State(1.0),
                          profile.Constraints(math.nan, 1.0))


class FakeMotor(robot.IMotor):
    def __init__(self, port):
        super().__init__()
        self.port = port
        self.calibration = robot.MotorCalibration()
        self.gains = (0.0, 0.0, 0.0)
        self.speeds = []

    def set_speed(self, percent):
        self.speeds.append(percent)

    def get_port(self):
        return self.port

    def get_calibration(self):
        return self.calibration

    def set_calibration(self, calibration):
        self.calibration = calibration

    def set_firmware_pid(self, kp, ki, kd):
        self.gains = (kp, ki, kd)

    def get_firmware_pid(self):
        return self.gains


class FakeOdometry(robot.IOdometry):
    def __init__(self, heading=0.25):
        super().__init__()
        self.heading = heading
        self.steps = []

    def update(self, dt):
        self.steps.append(dt)

    def get_pose(self):
        return robot.OdometryPose(1.0, 2.0, 0.0, self.heading)

    def get_heading(self):
        return self.heading


# Calling the interface's own method on a Python subclass goes through the
# native virtual call and back into the override, as the native callers do.
def test_python_motor_is_reached_through_the_native_interface():
    motor = FakeMotor(port=3)
    robot.IMotor.set_speed(motor, -40)
    robot.IMotor.set_firmware_pid(motor, 1.5, 0.25, 0.125)

    assert motor.speeds == [-40]
    assert robot.IMotor.get_port(motor) == 3
    assert robot.IMotor.get_firmware_pid(motor) == (1.5, 0.25, 0.125)

    # A calibration edited field by field goes back with its other fields as they came.
    motor.calibration.gear_ratio = 19.2
    motor.calibration.inverted = True
    calibration = robot.IMotor.get_calibration(motor)
    calibration.vel_lpf_alpha = 0.4
    robot.IMotor.set_calibration(motor, calibration)
    assert (motor.calibration.vel_lpf_alpha, motor.calibration.gear_ratio, motor.calibration.inverted) == (
        pytest.approx(0.4), pytest.approx(19.2), True)


def test_python_odometry_is_reached_through_the_native_interface():
    odometry = FakeOdometry(heading=0.5)
    robot.IOdometry.update(odometry, 0.02)
    pose = robot.IOdometry.get_pose(odometry)

    assert odometry.steps == [0.02]
    assert (pose.x, pose.y, pose.heading) == (1.0, 2.0, 0.5)
    assert robot.IOdometry.get_heading(odometry) == 0.5
    with pytest.raises(RuntimeError, match="get_imu_heading"):
        robot.IOdometry.get_imu_heading(odometry)


@pytest.mark.parametrize("fake, interface, name, result", [
    (FakeOdometry, robot.IOdometry, "get_pose", None),
    (FakeOdometry, robot.IOdometry, "get_pose", 3),
    (FakeOdometry, robot.IOdometry, "get_heading", "north"),
    (FakeMotor, robot.IMotor, "get_calibration", None),
    (FakeMotor, robot.IMotor, "get_firmware_pid", (1.0, 2.0)),
    (FakeMotor, robot.IMotor, "get_port", None),
])
def test_override_returning_the_wrong_type_raises_type_error(fake, interface, name, result):
    wrong = type("Wrong", (fake,), {name: lambda self: result})
    target = wrong() if fake is FakeOdometry else wrong(1)
    with pytest.raises(TypeError, match=name):
        getattr(interface, name)(target)


@pytest.mark.parametrize("result, shown", [(None, "NoneType"), ("ab", "str"), ([1], "list"), (3, "int")])
def test_motors_returning_no_sequence_of_motors_says_so(result, shown):
    wrong = type("Wrong", (RecordingKinematics,), {"motors": lambda self: result})
    with pytest.raises(TypeError, match=f"^motors\\(\\) returned {shown}, expected a sequence of IMotor$"):
        robot.IKinematics.motors(wrong())


def test_wrong_result_inside_drive_update_names_the_override():
    class NoResult(RecordingKinematics):
        def apply_command(self, command, dt):
            return None

    drive = robot.Drive(NoResult(), ConstantGyro())
    with pytest.raises(TypeError, match="apply_command"):
        drive.update(0.01)


def test_motors_of_the_latest_call_stay_alive_with_the_kinematics():
    built = []

    class FreshMotors(RecordingKinematics):
        def motors(self):
            motors = [FakeMotor(1), None, FakeMotor(2)]
            built.append(weakref.ref(motors[0]))
            return motors

    kinematics = FreshMotors()
    for _ in range(2000):
        robot.IKinematics.motors(kinematics)
    gc.collect()
    alive = [ref for ref in built if ref() is not None]
    assert alive == [built[-1]] and alive[0]().get_port() == 1

    del kinematics
    gc.collect()
    assert built[-1]() is None


def test_motors_asked_for_while_the_kinematics_lets_go_of_its_previous_ones_reach_python_alive():
    # Releasing the previous motors runs Python code (here a finaliser; as well another thread that
    # takes the lock then), which asks for the motors once more before this call's motors convert.
    asks = [1]
    finalised = []
    revived = []  # a motor freed too early stays a live object, so the fault shows as a report

    class AskingWhenFinalised(FakeMotor):
        def __del__(self):
            finalised.append(self)
            revived.append(self)
            if asks[0]:
                asks[0] -= 1
                robot.IKinematics.motors(kinematics)

    class FreshMotors(RecordingKinematics):
        def motors(self):
            return [AskingWhenFinalised(1), AskingWhenFinalised(2)]

    kinematics = FreshMotors()
    robot.IKinematics.motors(kinematics)
    motors = robot.IKinematics.motors(kinematics)
    assert asks == [0]
    assert [motor.get_port() for motor in motors] == [1, 2]
    assert not any(motor in finalised for motor in motors)
