"""Tunes the simulated robot with the whole pipeline in real time and compares the result with the truth.

`make demo` runs the default configuration (about two minutes); `make demo QUICK=1`
a reduced one in under a minute. Run through make, or with the build's python/
folder on PYTHONPATH and, for the reduced run, QUICK=1 in the environment.
Ctrl-C stops the run before its next phase and exits with status 130; pressed
during the last phase, it lets the run finish.
"""

import functools
import os
import pathlib
import signal
import sys
import time

import gainsette
import libvorn_mock
import sim
import tavrik.map
from sim import mock

from pipeline_plan import Progress, estimated_seconds, phase_keys
from pipeline_summary import summary_table

SCENE = pathlib.Path(__file__).resolve().parent.parent / "scenes" / "open_field.map"
# The encoder scale the robot believes at the start, against the truth.
BELIEVED_SCALE = 1.10
# A little static friction and a noisy back-EMF (in 0.01 rad/s units), so the
# friction measurement and the filter sweep have something to find; the noise
# stays below the friction measurement's motion threshold of 3 units.
COULOMB_FRICTION_RAD_S2 = 10.0
BEMF_NOISE_STDDEV = 1.0
# The longest pause of an experiment is 1 s: a larger auto-tick step lets the
# world move on through it instead of freezing after 50 ms.
AUTO_TICK_MAX_STEP_S = 2.0
# What a shell reports for a program that Ctrl-C ended: 128 + SIGINT.
INTERRUPTED_STATUS = 128 + signal.SIGINT


class StoppedBefore(KeyboardInterrupt):
    """Ctrl-C ended the run before the phase of this key."""

    def __init__(self, key):
        super().__init__(key)
        self.key = key


class StopAtNextPhase:
    """The confirm callback that stops the run before the next phase once Ctrl-C was pressed.

    Ctrl-C only takes note: a KeyboardInterrupt raised wherever the signal lands
    could not tell which phase it stopped before.
    """

    def __init__(self, confirm):
        self._confirm = confirm
        self._requested = False

    def request(self, signum, frame):
        self._requested = True

    def __call__(self, key):
        if self._requested:
            raise StoppedBefore(key)
        self._confirm(key)


def quick_config():
    """Every default phase, with fewer trials, shorter recordings and fewer iterations."""
    cfg = gainsette.GainsetteConfig()
    cfg.vel_lpf_cfg.measure_duration_s = 0.3
    cfg.static_friction_cfg.samples_per_step = 3
    cfg.encoder_cal_cfg.angular_velocity_rad_s = 3.0
    cfg.encoder_cal_cfg.total_angle_rad = 6.3
    cfg.encoder_cal_cfg.settle_s = 0.2
    cfg.characterize_cfg.trials = 1
    cfg.characterize_cfg.accel_timeout = 1.5
    cfg.characterize_cfg.decel_timeout = 0.7
    cfg.velocity_cfg.step_duration_s = 0.6
    # One trial's score is noisy near the breach limits: with fewer iterations the
    # distance search often ends on a trial that breached. The shorter phases above
    # make room for them within the minute.
    cfg.motion_cfg.max_iterations = 3
    cfg.motion_cfg.settle_s = 0.1
    cfg.motion_cfg.min_timeout_s = 3.0
    return cfg


def build_robot():
    """The default simulated robot in the middle of the open field, believing a wrong encoder scale."""
    field = tavrik.map.load(SCENE)
    start = sim.Pose2D(field.width_cm / 2, field.height_cm / 2, 0)
    motors = sim.SimMotorMap()
    motors.coulomb_friction_rad_s2 = COULOMB_FRICTION_RAD_S2
    motors.bemf_noise_stddev = BEMF_NOISE_STDDEV
    mock.configure(sim.RobotConfig(), motors, field, start)
    robot = libvorn_mock.SimRobot()
    truth = libvorn_mock.ground_truth()
    for motor in robot.motors:
        calibration = motor.get_calibration()
        calibration.ticks_to_rad = truth["ticks_to_rad"] * BELIEVED_SCALE
        motor.set_calibration(calibration)
    return robot, truth, start


def main():
    quick = os.environ.get("QUICK", "") not in ("", "0")
    cfg = quick_config() if quick else gainsette.GainsetteConfig()
    robot, truth, start = build_robot()
    believed = robot.motors[0].get_calibration().ticks_to_rad
    keys = phase_keys(cfg, robot.drive.kinematics.supports_lateral())
    estimate = functools.partial(estimated_seconds, cfg=cfg, motors=len(robot.motors))

    print(f"{'Reduced' if quick else 'Default'} tuning pipeline on the simulated robot "
          f"({len(robot.motors)} motors) in {SCENE.name}, in real time")
    print(f"The robot believes an encoder scale {(BELIEVED_SCALE - 1) * 100:.0f} % off the truth "
          f"({believed:.6g} rad per tick, truly {truth['ticks_to_rad']:.6g}) for the calibration to correct.")
    print(f"Its motors have a Coulomb friction of {COULOMB_FRICTION_RAD_S2:g} rad/s², back-EMF noise of "
          f"σ = {BEMF_NOISE_STDDEV / 100:g} rad/s, and answer commands {truth['command_latency_s'] * 1000:.0f} ms late.")
    print(f"{len(keys)} phases, about {sum(estimate(k) for k in keys):.0f} s\n")

    gainsetter = gainsette.Gainsetter(robot.drive, robot.odometry, robot.motion_pid_config)
    confirm = StopAtNextPhase(Progress(keys, estimate))
    gainsetter.set_confirm_callback(confirm)
    mock.set_auto_tick_max_step(AUTO_TICK_MAX_STEP_S)
    mock.enable_auto_tick(True)
    started = time.monotonic()
    previous_handler = signal.signal(signal.SIGINT, confirm.request)
    try:
        result = gainsetter.tune_all(cfg)
    except StoppedBefore as stop:
        print(f"Stopped before {stop.key}; what the earlier phases wrote stays in the simulated robot.")
        sys.exit(INTERRUPTED_STATUS)
    finally:
        signal.signal(signal.SIGINT, previous_handler)
        mock.enable_auto_tick(False)
    elapsed = time.monotonic() - started

    calibrated = {m.get_port(): m.get_calibration().ticks_to_rad for m in robot.motors}
    end = mock.pose()
    away_m = ((end.x - start.x) ** 2 + (end.y - start.y) ** 2) ** 0.5 / 100
    print(f"\nDone in {elapsed:.1f} s; the robot ended {away_m:.2f} m from its start.\n")
    breach_base = cfg.motion_cfg.score_constraint_breach_base
    for line in summary_table(result, keys, truth, believed, calibrated, breach_base):
        print(line)


if __name__ == "__main__":
    main()
