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

# Python robot doubles: the tuner takes the lock for every robot call.
DOUBLES = """
import gainsette
from robot_doubles import Robot, ScriptedMotor

bot = Robot()
velocity_cfg = gainsette.VelocityTuneConfig()
velocity_cfg.step_duration_s = 10
friction_cfg = gainsette.StaticFrictionConfig()
friction_cfg.dwell_ms = 0


def tune_velocity():
    gainsette.VelocityTuner(bot.drive, bot.odometry).tune_axis("vx", 1.0, velocity_cfg)


def ramp(motor):
    gainsette.StaticFrictionMeasurer([motor]).measure(friction_cfg)


# Each gives the lock up and asks for it again inside Python code, where the interpreter ends the thread.
class SleepyMotor(ScriptedMotor):
    def get_bemf(self):
        time.sleep(0.001)
        return 0


def tune_all_confirming_sleepily():
    def confirm(key):
        for _ in range(10000):
            time.sleep(0.001)

    setter = gainsette.Gainsetter(bot.drive, bot.odometry, bot.motion_pid_config)
    setter.set_confirm_callback(confirm)
    setter.tune_all(gainsette.GainsetteConfig())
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
    "velocity tuner": (DOUBLES, "tune_velocity()", ""),
    "static friction ramp": (DOUBLES, "ramp(ScriptedMotor(1, breakaway=1000))", ""),
    "robot call ended inside Python code": (DOUBLES, "ramp(SleepyMotor(1))", ""),
    "confirm callback ended inside Python code": (DOUBLES, "tune_all_confirming_sleepily()", ""),
    # The last exit function holds the lock in C for a while: the experiment thread is waiting for the
    # lock when finalization begins.
    "thread waiting for the lock": (
        DOUBLES, "tune_velocity()", "import atexit; atexit.register(sum, range(5_000_000))"),
    # Sleeps through finalization at each power step and then asks for the lock.
    "thread asking once the interpreter has finalized": (
        HELD_OPEN + DOUBLES, "friction_cfg.dwell_ms = 250; friction_cfg.samples_per_step = 1; "
        "ramp(ScriptedMotor(1, breakaway=1000))", ""),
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


def test_the_exiting_thread_still_gets_the_lock_back_from_a_call_made_during_finalization():
    # A released call from a finalizer that the final collection runs: that thread is the one
    # finalizing, and must not be parked.
    run = subprocess.run([sys.executable, "-c", f"""
import os, sys
import gainsette


class TunesAtExit:
    def __del__(self, write=os.write, finalizing=sys.is_finalizing, tuner=gainsette.VelLpfTuner([]),
                cfg=gainsette.VelLpfConfig()):
        write(1, repr((finalizing(), tuner.tune(cfg))).encode())


keeper = TunesAtExit()
sys.exit({EXIT_STATUS})
"""], capture_output=True, text=True, timeout=60)
    assert (run.returncode, run.stdout, run.stderr) == (EXIT_STATUS, "(True, {})", "")
