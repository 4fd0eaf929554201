"""Storms the mock platform from Python while tuners run on the simulated robot's motors.

Three threads call sim.mock's configure, detach, enable_auto_tick, read_analog and
attach_line_sensor in a random order (with the interpreter lock held), while three
more run VelLpfTuner.tune_motor and StaticFrictionMeasurer.measure_motor in short
configurations, each on a motor of its own (with the interpreter lock released).
A tuner whose world is detached or replaced under it measures nothing, which is
fine; the run passes when no call raises and every thread ends on time. A stall
dumps every thread's Python stack and exits with status 1 (for the native stacks, give
a long --watchdog and attach `gdb -p PID -batch -ex "thread apply all bt"`).

    .venv/bin/python tests/stress/platform_storm.py [--seconds 2] [--watchdog 30] [--seed N]
"""

import argparse
import faulthandler
import random
import sys
import threading
import time

import gainsette
import libvorn_mock
import sim
from sim import mock

STORM_THREADS = 3


def configure(kind=sim.DrivetrainKind.MECANUM):
    motors = sim.SimMotorMap()
    motors.kind = kind
    mock.configure(sim.RobotConfig(), motors, sim.WorldMap(), sim.Pose2D())


def quick_vel_lpf():
    cfg = gainsette.VelLpfConfig()
    cfg.measure_duration_s = 0.05
    return cfg


def quick_static_friction():
    cfg = gainsette.StaticFrictionConfig()
    cfg.dwell_ms = 0
    cfg.max_pct = 8
    cfg.samples_per_step = 1
    return cfg


def storm_once(rng):
    """One platform call; a configure now and then switches to a robot with fewer wheels."""
    call = rng.randrange(5)
    if call == 0:
        configure(rng.choice([sim.DrivetrainKind.MECANUM, sim.DrivetrainKind.DIFFERENTIAL]))
    elif call == 1:
        mock.detach()
    elif call == 2:
        mock.enable_auto_tick(rng.random() < 0.7)
    elif call == 3:
        mock.read_analog(rng.randrange(7))
    else:
        mock.attach_line_sensor(rng.randrange(6), rng.uniform(-10, 10), rng.uniform(-10, 10), "storm")


def tune_once(motor, turn):
    if turn % 2:
        gainsette.VelLpfTuner([motor]).tune_motor(motor, quick_vel_lpf())
    else:
        gainsette.StaticFrictionMeasurer([motor]).measure_motor(motor, quick_static_friction())


class Worker(threading.Thread):
    """Repeats its call until told to stop; keeps the first exception and the number of calls."""

    def __init__(self, name, call, stop):
        super().__init__(name=name)
        self.call = call
        self.stop = stop
        self.calls = 0
        self.error = None

    def run(self):
        try:
            while not self.stop.is_set():
                self.call(self.calls)
                self.calls += 1
        except BaseException as error:  # noqa: BLE001 - reported by the main thread
            self.error = error


def storm(seconds, seed):
    """Runs the storm for `seconds`; returns the workers once every one has ended."""
    configure()
    mock.enable_auto_tick(True)
    robot = libvorn_mock.SimRobot()
    stop = threading.Event()
    workers = []
    for i in range(STORM_THREADS):
        rng = random.Random(seed * 100 + i)
        workers.append(Worker(f"storm-{i}", lambda _turn, rng=rng: storm_once(rng), stop))
    for i, motor in enumerate(robot.motors[:3]):
        workers.append(Worker(f"tuner-{i}", lambda turn, motor=motor, i=i: tune_once(motor, turn + i), stop))
    for worker in workers:
        worker.start()
    time.sleep(seconds)
    stop.set()
    for worker in workers:
        worker.join()
    for port in range(4):
        libvorn_mock.SimMotor(port).stop()
    mock.detach()
    mock.enable_auto_tick(False)
    return workers


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=2.0, help="how long the storm lasts")
    parser.add_argument("--watchdog", type=float, default=30.0, help="seconds until a stall is declared")
    parser.add_argument("--seed", type=int, default=None, help="seed of the storm's calls (default: random)")
    args = parser.parse_args(argv)
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    print(f"seed {seed}", flush=True)
    # Runs in a thread of its own without the interpreter lock, so it also fires in a deadlock on that lock.
    faulthandler.dump_traceback_later(args.watchdog, exit=True)
    workers = storm(args.seconds, seed)
    faulthandler.cancel_dump_traceback_later()
    failed = [w for w in workers if w.error is not None]
    for worker in workers:
        print(f"{worker.name}: {worker.calls} calls", flush=True)
    for worker in failed:
        print(f"{worker.name} raised {worker.error!r}", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
