"""Ctrl-C while the simulated robot is tuned: the tuners hold the interpreter lock released, so the
interrupt reaches Python at the next Python code the pipeline runs, its confirm callback."""

import _thread
import threading

import pytest

import gainsette
import libvorn_mock
import sim
from sim import mock


@pytest.fixture
def robot():
    mock.configure(sim.RobotConfig(), sim.SimMotorMap(), sim.WorldMap(), sim.Pose2D())
    mock.set_auto_tick_max_step(2.0)
    mock.enable_auto_tick(True)
    yield libvorn_mock.SimRobot()
    mock.enable_auto_tick(False)
    mock.detach()


def filter_and_friction():
    """The filter sweep (about a second) and the static friction ramp."""
    cfg = gainsette.GainsetteConfig()
    cfg.tune_firmware_pid = cfg.tune_encoder_cal = cfg.tune_characterize = False
    cfg.tune_velocity = cfg.tune_motion = cfg.tune_tolerances = False
    cfg.vel_lpf_cfg.measure_duration_s = 0.1
    cfg.static_friction_cfg.dwell_ms = 0
    return cfg


def interrupt_soon():
    threading.Timer(0.2, _thread.interrupt_main).start()


def test_ctrl_c_during_a_phase_ends_the_run_at_the_next_confirm_call(robot):
    keys = []

    def confirm(key):
        keys.append(key)
        if key == "vel_lpf":
            interrupt_soon()

    gainsetter = gainsette.Gainsetter(robot.drive, robot.odometry, robot.motion_pid_config)
    gainsetter.set_confirm_callback(confirm)
    with pytest.raises(KeyboardInterrupt):
        gainsetter.tune_all(filter_and_friction())
    assert keys == ["vel_lpf"]  # the callback for "static_friction" raised before it ran
    assert robot.motors[0].get_calibration().vel_lpf_alpha != libvorn_mock.MotorCalibration().vel_lpf_alpha


def test_without_a_callback_ctrl_c_arrives_after_the_whole_run(robot):
    gainsetter = gainsette.Gainsetter(robot.drive, robot.odometry, robot.motion_pid_config)
    finished = []
    with pytest.raises(KeyboardInterrupt):
        interrupt_soon()
        finished.append(gainsetter.tune_all(filter_and_friction()).static_friction_ran)
        threading.Event().wait(5)  # the interrupt is pending by now
    assert robot.motors[0].get_calibration().vel_lpf_alpha != libvorn_mock.MotorCalibration().vel_lpf_alpha
    assert finished in ([], [True])  # it may arrive before the result is stored, never within the run
