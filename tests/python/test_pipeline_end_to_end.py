"""The whole tuning pipeline on the simulated robot in real time, with short phases, against the truth."""

import threading
import time
from dataclasses import dataclass

import pytest

import gainsette
import libvorn_mock as lm
import sim
from sim import mock

BELIEVED_SCALE = 1.1
KEYS = ["vel_lpf", "static_friction", "encoder_cal", "characterize:forward", "velocity:vx", "motion:heading",
        "tolerances"]


def short_config():
    """Every default phase once, each cut to a fraction of a second or two."""
    cfg = gainsette.GainsetteConfig()
    cfg.vel_lpf_cfg.measure_duration_s = 0.1
    cfg.vel_lpf_cfg.alpha_step = 0.3
    cfg.static_friction_cfg.dwell_ms = 10
    cfg.static_friction_cfg.samples_per_step = 2
    cfg.encoder_cal_cfg.angular_velocity_rad_s = 4.0
    cfg.encoder_cal_cfg.total_angle_rad = 3.5
    cfg.encoder_cal_cfg.settle_s = 0.1
    cfg.characterize_axes = ["forward"]
    # The median of three: a late wake-up reads one encoder tick over microseconds as a
    # speed spike that ends a trial's run-up early, and one such trial must not decide.
    cfg.characterize_cfg.trials = 3
    cfg.characterize_cfg.accel_timeout = 0.5
    cfg.characterize_cfg.decel_timeout = 0.25
    cfg.velocity_axes = ["vx"]
    cfg.velocity_cfg.step_duration_s = 0.25
    cfg.motion_params = ["heading"]
    cfg.motion_cfg.max_iterations = 0
    cfg.motion_cfg.turn_test_angle_deg = 45.0
    cfg.motion_cfg.settle_s = 0.0
    return cfg


class Heartbeat(threading.Thread):
    """Notes the time every few milliseconds; long gaps mean it could not get the interpreter lock."""

    def __init__(self):
        super().__init__(daemon=True)
        self.beats = []
        self.running = True

    def run(self):
        while self.running:
            self.beats.append(time.monotonic())
            time.sleep(0.005)

    def longest_gap(self, start, end):
        during = [t for t in self.beats if start <= t <= end]
        return max(b - a for a, b in zip(during, during[1:]))


@dataclass
class Run:
    result: object
    keys: list
    truth: dict
    calibrated: list
    seconds: float
    longest_heartbeat_gap: float
    distance_tolerance: float


@pytest.fixture(scope="module")
def run():
    """A short run on the default robot, which believes a scale 10 % off, with a heartbeat beside it."""
    mock.configure(sim.RobotConfig(), sim.SimMotorMap(), sim.WorldMap(), sim.Pose2D())
    robot = lm.SimRobot()
    truth = lm.ground_truth()
    for motor in robot.motors:
        calibration = motor.get_calibration()
        calibration.ticks_to_rad = truth["ticks_to_rad"] * BELIEVED_SCALE
        motor.set_calibration(calibration)
    gainsetter = gainsette.Gainsetter(robot.drive, robot.odometry, robot.motion_pid_config)
    keys = []
    gainsetter.set_confirm_callback(keys.append)
    heartbeat = Heartbeat()
    heartbeat.start()
    # The pauses between phases last up to 1 s: let the world move on through them.
    mock.set_auto_tick_max_step(2.0)
    mock.enable_auto_tick(True)
    try:
        started = time.monotonic()
        result = gainsetter.tune_all(short_config())
        ended = time.monotonic()
    finally:
        mock.enable_auto_tick(False)
        heartbeat.running = False
        heartbeat.join()
        for motor in robot.motors:
            motor.stop()
    calibrated = [m.get_calibration().ticks_to_rad for m in robot.motors]
    yield Run(result, keys, truth, calibrated, ended - started, heartbeat.longest_gap(started, ended),
              robot.motion_pid_config.distance_tolerance)
    mock.set_auto_tick_max_step(0.05)
    mock.detach()


def test_the_confirm_keys_arrive_in_order_and_every_phase_runs(run):
    assert run.keys == KEYS
    r = run.result
    assert [r.vel_lpf_ran, r.static_friction_ran, r.firmware_pid_ran, r.encoder_cal_ran, r.characterize_ran,
            r.velocity_ran, r.motion_ran, r.tolerances_ran] == [True, True, False, True, True, True, True, True]
    assert list(r.vel_lpf) == list(r.static_friction) == [0, 1]
    assert all(s.measured for s in r.static_friction.values())


def test_the_figures_match_the_simulators_truth(run):
    r = run.result
    assert r.encoder_cal.success, r.encoder_cal.failure_reason
    assert run.calibrated == [pytest.approx(run.truth["ticks_to_rad"], rel=0.01)] * 2
    # Real-time sampling on a busy machine jitters; the simulated-time tests hold the tighter bound.
    true_max = run.truth["max_velocity"]["forward"]
    assert r.characterize["forward"].max_velocity == pytest.approx(true_max, rel=0.04)
    assert r.characterize["forward"].acceleration > 0
    heading = r.motion["heading"]
    assert heading.final_score <= heading.initial_score
    assert run.distance_tolerance == r.tolerances.derived_distance_tolerance_m


def test_other_threads_keep_running_while_the_pipeline_runs(run):
    # Holding the lock through one phase would stop the heartbeat for a second or more.
    assert run.longest_heartbeat_gap < 0.5
    assert run.seconds > 3.0
