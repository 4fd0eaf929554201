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
