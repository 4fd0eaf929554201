"""A Python kinematics that makes new motors on every motors() call: each experiment keeps the
motors it got alive while it runs, even when the kinematics is asked again meanwhile, and lets go
of them when it ends. Each case runs in a fresh interpreter, so a crash fails that case alone."""

import pathlib

import pytest

from support import run_python

SETUP = """
import sys
sys.path.insert(0, %r)
import gainsette
from fresh_motor_robot import FreshMotorRobot, live_motors, ports_freed_in_use
from test_gainsette_tuners import (gainsetter, only, quick_pipeline, quick_static_friction, quick_vel_lpf,
                                   short_characterize, short_firmware)
short_spin = quick_pipeline().encoder_cal_cfg
""" % str(pathlib.Path(__file__).parent)

# Each experiment: whether the robot has the simulated motors, and the call on that robot `bot`.
EXPERIMENTS = {
    "encoder calibrator": (
        True, "gainsette.EncoderCalibrator(bot.drive, bot.odometry).calibrate(short_spin)"),
    "static friction ramp": (False, "gainsetter(bot).run_static_friction(quick_static_friction())"),
    "filter sweep": (False, "gainsetter(bot).run_vel_lpf(quick_vel_lpf())"),
    "firmware tuner and its step recorders": (False, "gainsetter(bot).run_firmware_pid(short_firmware())"),
    "orchestrator's back-EMF check": (False, "gainsetter(bot).tune_all(only('vel_lpf', quick_pipeline()))"),
    "characterizer's motor stops": (
        False, "gainsette.DriveCharacterizer(bot.drive, bot.odometry).characterize_axis('forward', "
               "short_characterize())"),
}


@pytest.mark.parametrize("sim_motors, call", EXPERIMENTS.values(), ids=EXPERIMENTS.keys())
def test_an_experiment_keeps_the_motors_it_got_while_it_runs(sim_motors, call):
    done = run_python(SETUP + f"""
bot = FreshMotorRobot(sim_motors={sim_motors})
print("freed in use:", ports_freed_in_use(lambda: {call}))
# What the experiment kept goes with it; the kinematics keeps its latest pair.
print("live motors:", live_motors())
""")
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == ["freed in use: []", "live motors: 2"]


def test_repeated_experiments_and_sessions_keep_only_the_latest_motors():
    done = run_python(SETUP + """
bot = FreshMotorRobot()
counts = set()
for _ in range(50):
    gainsetter(bot).run_vel_lpf(quick_vel_lpf())
    counts.add(live_motors())
print(sorted(counts))
""")
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == ["[2]"]


# A sequence whose every read makes new motors: what is converted and what is kept alive must come
# from one read.
FRESH_SEQUENCE = SETUP + """
import libvorn_mock as robot
from robot_doubles import Robot, ScriptedMotor

class FreshSequence:
    def __len__(self):
        return 2

    def __getitem__(self, index):
        if index >= 2:
            raise IndexError(index)
        return ScriptedMotor(index + 1)

bot = Robot()
bot.kinematics.motors = lambda: FreshSequence()
"""


@pytest.mark.parametrize("ports", [
    "[m.get_port() for m in robot.IKinematics.motors(bot.kinematics)]",
    "sorted(gainsetter(bot).run_static_friction(quick_static_friction()))",
], ids=["IKinematics.motors", "static friction ramp"])
def test_a_sequence_read_once_gives_the_motors_it_made(ports):
    done = run_python(FRESH_SEQUENCE + f"print({ports})")
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == ["[1, 2]"]
