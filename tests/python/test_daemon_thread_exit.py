"""An experiment still running on a daemon thread when the main thread leaves: the process ends as it
does with a pure-Python daemon thread, quietly and with the main thread's exit status. Each case runs
in three fresh interpreters, all cases at once, as the fault showed on some runs only."""

import pathlib
import subprocess
import sys

import pytest

EXIT_STATUS = 3
RUNS = 3

PRELUDE = f"""
import sys, threading, time
sys.path.insert(0, {str(pathlib.Path(__file__).parent)!r})
"""

# The exit function registered first runs last, after the interpreter has finalized and after the
# static destructors, and holds the process open meanwhile.
HELD_OPEN = """
import ctypes
libc = ctypes.CDLL(None)
libc.__cxa_atexit(ctypes.cast(libc.usleep, ctypes.c_void_p), ctypes.c_void_p(300000), None)
"""

# The simulated robot: the experiment runs native code only and never asks for the lock.
SIMULATED = """
import gainsette, libvorn_mock, sim
from sim import mock

mock.configure(sim.RobotConfig(), sim.SimMotorMap(), sim.WorldMap(), sim.Pose2D())
mock.enable_auto_tick(True)
bot = libvorn_mock.SimRobot()
velocity_cfg = gainsette.VelocityTuneConfig()
velocity_cfg.step_duration_s = 10


def tune_velocity():
    gainsette.VelocityTuner(bot.drive, bot.odometry).tune_axis("vx", 1.0, velocity_cfg)
"""

# Each case: the robot, the daemon thread's work, and what the main thread does last.
CASES = {
    "native experiment during the static destructors": (HELD_OPEN + SIMULATED, "tune_velocity()", ""),
}


def program(robot, work, last):
    return PRELUDE + robot + f"""
def work():
    {work}


threading.Thread(target=work, daemon=True).start()
time.sleep(0.5)
{last}
sys.exit({EXIT_STATUS})
"""


@pytest.fixture(scope="module")
def exits():
    """The exit status and error output of every run of every case."""
    started = {name: [subprocess.Popen([sys.executable, "-c", program(*case)], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE, text=True) for _ in range(RUNS)]
               for name, case in CASES.items()}
    return {name: [finished(run) for run in runs] for name, runs in started.items()}


def finished(run):
    errors = run.communicate(timeout=60)[1]
    return run.returncode, errors


@pytest.mark.parametrize("case", CASES)
def test_the_process_ends_with_the_main_threads_status_and_nothing_on_stderr(exits, case):
    assert exits[case] == [(EXIT_STATUS, "")] * RUNS

