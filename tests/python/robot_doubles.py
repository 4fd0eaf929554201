"""Python subclasses of the robot library's interfaces, for driving the tuners without hardware."""

import time

import libvorn_mock as robot


class ScriptedMotor(robot.IMotor):
    """A motor whose back-EMF answers the open-loop power: nothing below `breakaway` percent, then
    `gain` units per percent, plus a repeating ripple."""

    def __init__(self, port, breakaway=10, gain=10, ripple=(0, 2, -1, 3, -2, 1)):
        super().__init__()
        self.port = port
        self.breakaway = breakaway
        self.gain = gain
        self.ripple = ripple
        self.power = 0
        self.reads = 0
        self.powers = []
        self.calibration = robot.MotorCalibration()
        self.gains = (0.0, 0.0, 0.0)

    def set_speed(self, percent):
        self.power = percent
        self.powers.append(percent)

    def set_velocity(self, speed):
        self.power = speed // max(self.gain, 1)

    def get_bemf(self):
        self.reads += 1
        moving = abs(self.power) >= self.breakaway
        return (self.power * self.gain if moving else 0) + self.ripple[self.reads % len(self.ripple)]

    def stop(self):
        self.power = 0

    def reset(self):
        pass

    def get_calibration(self):
        return self.calibration

    def set_calibration(self, calibration):
        self.calibration = calibration

    def get_port(self):
        return self.port

    def set_firmware_pid(self, kp, ki, kd):
        self.gains = (kp, ki, kd)

    def get_firmware_pid(self):
        return self.gains


class InstantKinematics(robot.IKinematics):
    """A chassis that moves at once at the commanded velocity (raw power: 1 % is 0.01 per second)."""

    def __init__(self, motors=(), lateral=False):
        super().__init__()
        self.drive_motors = list(motors)
        self.lateral = lateral
        self.velocity = robot.ChassisVelocity()

    def apply_command(self, command, dt):
        self.velocity = robot.ChassisVelocity(command.vx, command.vy, command.wz)
        return robot.DriveCommandResult([command.vx, command.vy], False)

    def estimate_velocity(self):
        return self.velocity

    def stop(self):
        self.velocity = robot.ChassisVelocity()

    def supports_lateral(self):
        return self.lateral

    def motors(self):
        return self.drive_motors

    def apply_raw_power(self, direction, power_percent):
        scale = power_percent / 100.0
        self.velocity = robot.ChassisVelocity(direction.vx * scale, direction.vy * scale, direction.wz * scale)


class KinematicsGyro(robot.IImu):
    """Reads the chassis' own turn rate."""

    def __init__(self, kinematics):
        super().__init__()
        self.kinematics = kinematics

    def read_gyro(self):
        return robot.GyroReading(0.0, 0.0, self.kinematics.velocity.wz)


class IntegratingOdometry(robot.IOdometry):
    """Integrates the chassis velocity over wall-clock time at every read."""

    def __init__(self, kinematics):
        super().__init__()
        self.kinematics = kinematics
        self.resets = 0
        self.reset()

    def advance(self):
        now = time.monotonic()
        dt, self.last = now - self.last, now
        v = self.kinematics.velocity
        self.forward += v.vx * dt
        self.lateral += v.vy * dt
        self.heading += v.wz * dt

    def update(self, dt):
        self.advance()

    def get_pose(self):
        self.advance()
        return robot.OdometryPose(self.forward, self.lateral, abs(self.forward), self.heading)

    def get_displacement(self):
        self.advance()
        return robot.OdometryDisplacement(self.forward, self.lateral)

    def get_heading(self):
        self.advance()
        return self.heading

    def get_imu_heading(self):
        return self.get_heading()

    def reset(self):
        self.resets += 1
        self.last = time.monotonic()
        self.forward = self.lateral = self.heading = 0.0


class Robot:
    """A drive over instant kinematics with two scripted motors, its odometry and a motion config."""

    def __init__(self, motors=None, lateral=False):
        self.motors = [ScriptedMotor(1), ScriptedMotor(2)] if motors is None else motors
        self.kinematics = InstantKinematics(self.motors, lateral)
        self.gyro = KinematicsGyro(self.kinematics)
        self.drive = robot.Drive(self.kinematics, self.gyro)
        self.odometry = IntegratingOdometry(self.kinematics)
        self.motion_pid_config = robot.UnifiedMotionPidConfig()
