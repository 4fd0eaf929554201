"""A robot object that raises in the middle of an experiment: the experiment stops what it was driving, and
the very exception that was raised leaves it, on the simulated robot in real time."""

import pytest

import gainsette
import libvorn_mock as lm
import sim
from robot_doubles import InstantKinematics, IntegratingOdometry, KinematicsGyro, ScriptedMotor
from sim import mock


class Fault(Exception):
    pass


class FaultyMotor(lm.IMotor):
    """Forwards to a simulated motor; raises `fault` from its first back-EMF read and, when asked, a second
    exception from every stop after that."""

    def __init__(self, motor, fault, stop_raises):
        super().__init__()
        self.motor = motor
        self.fault = fault
        self.stop_raises = stop_raises
        self.faulted = False
        self.stops_after_fault = 0

    def set_speed(self, percent):
        self.motor.set_speed(percent)

    def set_velocity(self, speed):
        self.motor.set_velocity(speed)

    def get_bemf(self):
        self.faulted = True
        raise self.fault

    def stop(self):
        self.motor.stop()
        if self.faulted:
            self.stops_after_fault += 1
            if self.stop_raises:
                raise Fault("from stop")

    def reset(self):
        self.motor.reset()

    def get_calibration(self):
        return self.motor.get_calibration()

    def set_calibration(self, calibration):
        self.motor.set_calibration(calibration)

    def get_port(self):
        return self.motor.get_port()

    def set_firmware_pid(self, kp, ki, kd):
        self.motor.set_firmware_pid(kp, ki, kd)

    def get_firmware_pid(self):
        return self.motor.get_firmware_pid()


class FaultyOdometry(lm.IOdometry):
    """Forwards to the robot's odometry; its displacement reads raise `fault` after `reads` of them."""

    def __init__(self, odometry, fault, reads):
        super().__init__()
        self.odometry = odometry
        self.fault = fault
        self.reads = reads

    def update(self, dt):
        self.odometry.update(dt)

    def get_pose(self):
        return self.odometry.get_pose()

    def get_displacement(self):
        self.reads -= 1
        if self.reads < 0:
            raise self.fault
        return self.odometry.get_displacement()

    def get_heading(self):
        return self.odometry.get_heading()

    def get_imu_heading(self):
        return self.odometry.get_imu_heading()

    def reset(self):
        self.odometry.reset()


@pytest.fixture
def robot():
    """The simulated robot, its world moving on in real time while an experiment reads it."""
    mock.configure(sim.RobotConfig(), sim.SimMotorMap(), sim.WorldMap(), sim.Pose2D())
    mock.enable_auto_tick(True)
    yield lm.SimRobot()
    mock.enable_auto_tick(False)
    for port in range(4):
        lm.SimMotor(port).stop()
    mock.detach()


def tick(seconds, step=0.005):
    """Moves the world on by hand, the experiment over."""
    mock.enable_auto_tick(False)
    for _ in range(round(seconds / step)):
        mock.tick(step)


@pytest.mark.parametrize("stop_raises", [False, True], ids=["stop returns", "stop raises"])
def test_a_motor_whose_bemf_read_raises_is_stopped(robot, stop_raises):
    fault = Fault("bemf")
    motor = FaultyMotor(robot.motors[0], fault, stop_raises)
    cfg = gainsette.StaticFrictionConfig()
    cfg.dwell_ms = 10
    with pytest.raises(Fault) as raised:
        gainsette.StaticFrictionMeasurer([motor]).measure(cfg)
    assert raised.value is fault
    assert raised.value.__context__ is None
    assert motor.stops_after_fault >= 1
    tick(0.5)
    # Left at its ramp power the motor would still turn.
    assert robot.motors[0].get_bemf() == 0


def test_a_chassis_whose_odometry_raises_is_stopped(robot):
    fault = Fault("odometry")
    odometry = FaultyOdometry(robot.odometry, fault, reads=100)
    with pytest.raises(Fault) as raised:
        gainsette.DriveCharacterizer(robot.drive, odometry).characterize_axis("forward",
                                                                             gainsette.CharacterizeConfig())
    assert raised.value is fault
    tick(0.5)  # the coast-down
    coasted = mock.pose().x
    tick(0.5)
    # At full power it would cover some 45 cm in this half second.
    assert mock.pose().x - coasted < 0.5
    assert [m.get_bemf() for m in robot.motors] == [0, 0]


class RawPowerKinematics(InstantKinematics):
    """Puts raw power on its motors; its stop ends the closed-loop command only, so the power stays until
    each motor is stopped."""

    def apply_raw_power(self, direction, power_percent):
        super().apply_raw_power(direction, power_percent)
        for motor in self.drive_motors:
            motor.set_speed(power_percent)


class RaisingDisplacementOdometry(IntegratingOdometry):
    """Its displacement reads raise `fault` after `reads` of them."""

    def __init__(self, kinematics, fault, reads):
        self.fault = fault
        self.reads = reads
        super().__init__(kinematics)

    def get_displacement(self):
        self.reads -= 1
        if self.reads < 0:
            raise self.fault
        return super().get_displacement()


def test_raw_power_on_the_motors_is_stopped_when_the_odometry_raises():
    fault = Fault("get_displacement")
    motors = [ScriptedMotor(1), ScriptedMotor(2)]
    kinematics = RawPowerKinematics(motors)
    drive = lm.Drive(kinematics, KinematicsGyro(kinematics))
    cfg = gainsette.CharacterizeConfig()
    cfg.trials = 1
    odometry = RaisingDisplacementOdometry(kinematics, fault, reads=20)
    with pytest.raises(Fault) as raised:
        gainsette.DriveCharacterizer(drive, odometry).characterize_axis("forward", cfg)
    assert raised.value is fault
    assert [m.power for m in motors] == [0, 0]
