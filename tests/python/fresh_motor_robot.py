"""A robot whose Python kinematics makes new motors on every motors() call, while its odometry's
reset and every method of its motors ask the kinematics for its motors again from inside an
experiment. A motor made during an experiment and finalised while the experiment still calls the
robot was freed in use."""

import weakref

import libvorn_mock as robot
from robot_doubles import InstantKinematics, IntegratingOdometry, KinematicsGyro, ScriptedMotor

_calls = 0  # calls the robot objects got so far
_running = False
_finalised = []  # (port, calls so far) of each motor made and finalised while an experiment ran
# Those motors, brought back to life: an experiment that still uses one then reaches a live object
# instead of freed memory, so a fault shows as the same report on every run.
_revived = []
_made = 0
_ended = 0


def ports_freed_in_use(call):
    """Runs the experiment call; the ports of the motors it got that were finalised before its last
    robot call."""
    global _running
    _finalised.clear()
    _running = True
    try:
        call()
    finally:
        _running = False
    ports = [port for port, calls in _finalised if calls < _calls]
    _revived.clear()
    return ports


def live_motors():
    return _made - _ended


def _note_call():
    global _calls
    _calls += 1


class _Counted:
    def __init__(self, port):
        global _made
        super().__init__(port)
        self.port = port
        self.made_in_experiment = _running
        _made += 1

    def __del__(self):
        global _ended
        _ended += 1
        if _running and self.made_in_experiment:
            _finalised.append((self.port, _calls))
            _revived.append(self)


class FreshSimMotor(_Counted, robot.SimMotor):
    pass


class FreshMotor(_Counted, ScriptedMotor):
    def __init__(self, port, kinematics):
        super().__init__(port)
        # Weak: the kinematics holds its motors natively, where gc cannot see a cycle.
        self.kinematics = weakref.ref(kinematics)


def _asking_again(method):
    def asking(self, *args):
        _note_call()
        robot.IKinematics.motors(self.kinematics())
        return method(self, *args)
    return asking


for _name in ("set_speed", "set_velocity", "get_bemf", "stop", "reset", "get_calibration", "set_calibration",
              "get_port", "set_firmware_pid", "get_firmware_pid"):
    setattr(FreshMotor, _name, _asking_again(getattr(ScriptedMotor, _name)))


class FreshKinematics(InstantKinematics):
    def __init__(self, sim_motors):
        super().__init__()
        self.sim_motors = sim_motors

    def motors(self):
        if self.sim_motors:
            return [FreshSimMotor(0), FreshSimMotor(1)]
        return [FreshMotor(1, self), FreshMotor(2, self)]


class AskingOdometry(IntegratingOdometry):
    def advance(self):
        _note_call()
        super().advance()

    def reset(self):
        _note_call()
        robot.IKinematics.motors(self.kinematics)
        super().reset()


class FreshMotorRobot:
    """sim_motors: the stand-in's simulated motors, which ask nothing; else scripted ones that ask again."""

    def __init__(self, sim_motors=False):
        self.kinematics = FreshKinematics(sim_motors)
        self.gyro = KinematicsGyro(self.kinematics)
        self.drive = robot.Drive(self.kinematics, self.gyro)
        self.odometry = AskingOdometry(self.kinematics)
        self.motion_pid_config = robot.UnifiedMotionPidConfig()
