"""The lifetime of a Gainsetter's confirm callback: replaced from another thread while tune_all runs, and
held in a reference cycle that the garbage collector has to see."""

import gc
import weakref

import pytest

import gainsette
from robot_doubles import Robot
from support import run_python

REPLACING_RACE = """
    import threading
    import gainsette, libvorn_mock, sim
    from sim import mock

    mock.configure(sim.RobotConfig(), sim.SimMotorMap(), sim.WorldMap(), sim.Pose2D())
    robot = libvorn_mock.SimRobot()
    setter = gainsette.Gainsetter(robot.drive, robot.odometry, robot.motion_pid_config)
    cfg = gainsette.GainsetteConfig()
    for flag in ("vel_lpf", "firmware_pid", "encoder_cal", "characterize", "velocity", "tolerances"):
        setattr(cfg, "tune_" + flag, False)
    cfg.static_friction_cfg.dwell_ms = 0
    cfg.static_friction_cfg.samples_per_step = 1
    cfg.static_friction_cfg.start_pct = cfg.static_friction_cfg.max_pct = 5
    # Parameters the motion tuner does not know cost nothing but their confirm calls.
    cfg.motion_params = ["none"] * 2000
    keys = []
    running = True

    def replace():
        while running:
            setter.set_confirm_callback(lambda key: keys.append(key))

    replacer = threading.Thread(target=replace)
    replacer.start()
    try:
        setter.tune_all(cfg)
    finally:
        running = False
        replacer.join()
    print(len(keys))
"""


def test_replacing_the_callback_from_another_thread_while_tune_all_runs_does_not_crash():
    # Forbidden use, but it may only lose or repeat confirm calls, never the interpreter. Each fresh
    # interpreter is a new chance: before the mend about three in four crashed.
    for _ in range(4):
        done = run_python(REPLACING_RACE)
        assert done.returncode == 0, done.stderr
        assert int(done.stdout) > 0


class Session:
    """Owns a Gainsetter whose callback is one of its own methods: a cycle through the native object."""

    def __init__(self, robot):
        self.gainsetter = gainsette.Gainsetter(robot.drive, robot.odometry, robot.motion_pid_config)
        self.gainsetter.set_confirm_callback(self.confirm)

    def confirm(self, key):
        pass


class SessionGainsetter(gainsette.Gainsetter):
    """A subclass that confirms through its own method."""

    def __init__(self, robot):
        super().__init__(robot.drive, robot.odometry, robot.motion_pid_config)
        self.set_confirm_callback(self.confirm)

    def confirm(self, key):
        pass


@pytest.mark.parametrize("session_type", [Session, SessionGainsetter])
def test_a_callback_that_refers_back_to_its_gainsetter_is_collected(session_type):
    session = session_type(Robot())
    gone = weakref.ref(session)
    # An instance without a native object must survive the collector's visit.
    unbuilt = gainsette.Gainsetter.__new__(gainsette.Gainsetter)
    del session
    gc.collect()
    assert gone() is None
    assert type(unbuilt) is gainsette.Gainsetter
