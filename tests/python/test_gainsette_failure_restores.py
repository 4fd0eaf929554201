"""A robot object that raises while an experiment tries gains: the very exception leaves the experiment,
and the gains that were only being tried do not stay written."""

import pytest

import gainsette
import libvorn_mock as lm
import sim
from robot_doubles import IntegratingOdometry, Robot, ScriptedMotor
from sim import mock
from test_gainsette_tuners import quick_motion


class Fault(Exception):
    pass


class TriedGainsKinematics(lm.IKinematics):
    """Forwards to a simulated differential chassis; its velocity estimate raises `fault` once `tried()`
    holds."""

    def __init__(self, fault):
        super().__init__()
        self.chassis = lm.DifferentialKinematics(lm.SimMotor(0), lm.SimMotor(1))
        self.fault = fault
        self.tried = lambda: False

    def apply_command(self, command, dt):
        return self.chassis.apply_command(command, dt)

    def estimate_velocity(self):
        if self.tried():
            raise self.fault
        return self.chassis.estimate_velocity()

    def stop(self):
        self.chassis.stop()

    def supports_lateral(self):
        return self.chassis.supports_lateral()

    def motors(self):
        return self.chassis.motors()

    def apply_raw_power(self, direction, power_percent):
        self.chassis.apply_raw_power(direction, power_percent)


class TriedGainsMotor(ScriptedMotor):
    """Comes with firmware gains of its own; its back-EMF read raises `fault` once they were changed."""

    def __init__(self, port, fault):
        super().__init__(port)
        self.gains = self.prior = (1.0, 0.5, 0.0)
        self.fault = fault

    def get_bemf(self):
        if self.gains != self.prior:
            raise self.fault
        return super().get_bemf()


class TriedGainsOdometry(IntegratingOdometry):
    """Its reset, the start of every motion trial, raises `fault` once `tried()` holds."""

    def __init__(self, kinematics, fault):
        self.fault = fault
        self.tried = lambda: False
        super().__init__(kinematics)

    def reset(self):
        if self.tried():
            raise self.fault
        super().reset()


@pytest.fixture
def sim_world():
    mock.configure(sim.RobotConfig(), sim.SimMotorMap(), sim.WorldMap(), sim.Pose2D())
    mock.enable_auto_tick(True)
    yield
    mock.enable_auto_tick(False)
    mock.detach()


def test_a_failed_tuned_step_leaves_the_saved_velocity_configuration(sim_world):
    fault = Fault("estimate_velocity")
    kinematics = TriedGainsKinematics(fault)
    drive = lm.Drive(kinematics, lm.SimGyro())
    kinematics.tried = lambda: drive.velocity_control_config.vx.pid.kp != 0.0
    cfg = gainsette.VelocityTuneConfig()
    cfg.step_duration_s = 1.0
    with pytest.raises(Fault) as raised:
        gainsette.VelocityTuner(drive, lm.SimRobot().odometry).tune_axis("vx", 0.5, cfg)
    assert raised.value is fault
    vx = drive.velocity_control_config.vx
    assert (vx.pid.kp, vx.pid.ki, vx.pid.kd) == (0.0, 0.0, 0.0)


def test_a_failed_tuned_validation_gives_the_motor_its_prior_gains_back():
    fault = Fault("get_bemf")
    motor = TriedGainsMotor(1, fault)
    cfg = gainsette.FirmwarePidConfig()
    cfg.step_duration_s = 0.05
    with pytest.raises(Fault) as raised:
        gainsette.FirmwarePidTuner([motor]).tune({}, cfg)
    assert raised.value is fault
    assert motor.gains == (1.0, 0.5, 0.0)


def test_a_failed_probe_trial_leaves_the_gains_the_search_began_from():
    fault = Fault("reset")
    bot = Robot()
    odometry = TriedGainsOdometry(bot.kinematics, fault)
    heading = bot.motion_pid_config.heading_pid
    start = (heading.kp, heading.kd)
    odometry.tried = lambda: (heading.kp, heading.kd) != start
    cfg = quick_motion()
    cfg.max_iterations = 1
    with pytest.raises(Fault) as raised:
        gainsette.MotionTuner(bot.drive, odometry, bot.motion_pid_config).tune_param("heading", cfg)
    assert raised.value is fault
    assert (heading.kp, heading.kd) == start == (4.0, 0.1)


class MisscaledOdometry(IntegratingOdometry):
    """Its wheel heading reads 10 % more than the gyro's, as a wrong encoder scale would make it."""

    def get_heading(self):
        return 1.1 * super().get_heading()

    def get_imu_heading(self):
        return super().get_heading()


class CalibrationRaisingMotor(ScriptedMotor):
    """Its set_calibration raises `fault`."""

    def __init__(self, port, fault):
        super().__init__(port)
        self.fault = fault

    def set_calibration(self, calibration):
        raise self.fault


def test_a_failed_calibration_write_gives_the_motors_written_before_it_their_prior_scale_back():
    fault = Fault("set_calibration")
    motors = [ScriptedMotor(1), CalibrationRaisingMotor(2, fault)]
    for motor in motors:
        motor.calibration.ticks_to_rad = 0.001
    bot = Robot(motors)
    cfg = gainsette.EncoderCalConfig()
    cfg.settle_s, cfg.angular_velocity_rad_s, cfg.total_angle_rad, cfg.min_required_angle_rad = 0.0, 50.0, 2.0, 1.0
    with pytest.raises(Fault) as raised:
        gainsette.EncoderCalibrator(bot.drive, MisscaledOdometry(bot.kinematics)).calibrate(cfg)
    assert raised.value is fault
    assert [m.calibration.ticks_to_rad for m in motors] == [0.001, 0.001]
