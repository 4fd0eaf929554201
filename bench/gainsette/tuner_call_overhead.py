"""Python call overhead of the tuner bindings: argument copies and the lock released and taken back
(run with the build's python/ on PYTHONPATH)."""

import timeit

import gainsette
import libvorn_mock as robot


class StillKinematics(robot.IKinematics):
    def apply_command(self, command, dt):
        return robot.DriveCommandResult()

    def estimate_velocity(self):
        return robot.ChassisVelocity()

    def stop(self):
        pass

    def supports_lateral(self):
        return False

    def motors(self):
        return []

    def apply_raw_power(self, direction, power_percent):
        pass


class StillGyro(robot.IImu):
    def read_gyro(self):
        return robot.GyroReading()


class StillOdometry(robot.IOdometry):
    pass


def per_call_ns(statement, scope, number=50_000):
    best = min(timeit.repeat(statement, globals=scope, number=number, repeat=5))
    return best / number * 1e9


def main():
    kinematics, gyro = StillKinematics(), StillGyro()
    config = robot.UnifiedMotionPidConfig()
    setter = gainsette.Gainsetter(robot.Drive(kinematics, gyro), StillOdometry(), config)
    pipeline = gainsette.GainsetteConfig()
    for flag in ("vel_lpf", "static_friction", "encoder_cal", "characterize", "velocity", "motion", "tolerances"):
        setattr(pipeline, "tune_" + flag, False)
    scope = {"g": gainsette, "s": setter, "c": config, "cc": gainsette.CharacterizeConfig(), "p": pipeline,
             "mc": gainsette.MotionTuneConfig()}
    for label, statement in (("run_characterize([]), released", "s.run_characterize([], cc)"),
                             ("derive_tolerances({}), held (for scale)", "g.derive_tolerances({}, mc, c)"),
                             ("tune_all, every phase off", "s.tune_all(p)")):
        print(f"{label + ':':42s}{per_call_ns(statement, scope):8.1f} ns/call")


if __name__ == "__main__":
    main()
