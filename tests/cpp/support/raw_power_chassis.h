#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "drive.h"
#include "imu.h"
#include "kinematics.h"
#include "odometry.h"
#include "scripted_bemf_motor.h"

namespace libvorn::testing {

// One chassis axis under open-loop power: at 100 % it ramps at `acceleration`
// to `topSpeed` (scaled with the power) and, once its motors stop, coasts
// down at `deceleration`. Units m and s, or rad and s for the angular axis.
struct RawPowerAxis {
    double topSpeed = 1.0;
    double acceleration = 2.0;
    double deceleration = 4.0;
};

// A noise-free chassis with known truth. Raw power drives it while any motor
// holds power; a closed-loop command (from a Drive) is followed at the same
// rates, up to each axis' top speed. The wheel odometry's heading scales with
// the motors' configured ticks_to_rad against the true one, as a wrong
// encoder scale would make it.
struct RawPowerPlant {
    std::array<RawPowerAxis, 3> axes{};  // forward, lateral, angular
    double trueTicksToRad = 0.001;
    std::vector<std::unique_ptr<ScriptedBemfMotor>> ownedMotors;
    std::vector<drive::IMotor*> motorList;  // what the kinematics hands out; may hold nulls

    std::array<double, 3> velocity{};  // body frame: vx, vy, wz
    double x = 0.0;
    double y = 0.0;
    double heading = 0.0;  // true, unwrapped
    std::array<double, 3> rawDirection{};
    std::int32_t rawPower = 0;
    std::array<double, 3> command{};
    int rawPowerCalls = 0;
    int kinematicsStops = 0;

    explicit RawPowerPlant(int motorCount = 4) {
        for (int i = 0; i < motorCount; ++i) {
            ownedMotors.push_back(std::make_unique<ScriptedBemfMotor>(i + 1));
            ownedMotors.back()->calibration.ticks_to_rad = trueTicksToRad;
            motorList.push_back(ownedMotors.back().get());
        }
    }

    bool poweredByMotors() const {
        return std::any_of(ownedMotors.begin(), ownedMotors.end(),
                           [](const auto& m) { return m->power != 0; });
    }

    void applyRawPower(const drive::ChassisVelocity& direction, std::int32_t power) {
        ++rawPowerCalls;
        rawDirection = {direction.vx, direction.vy, direction.wz};
        rawPower = power;
        for (auto& motor : ownedMotors) motor->setSpeed(power);
    }

    void step(double dt) {
        const bool powered = poweredByMotors();
        for (int i = 0; i < 3; ++i) {
            const RawPowerAxis& axis = axes[i];
            double target = std::clamp(command[i], -axis.topSpeed, axis.topSpeed);
            if (powered) target = rawDirection[i] * axis.topSpeed * rawPower / 100.0;
            double& v = velocity[i];
            const bool speedingUp = std::fabs(target) > std::fabs(v) && target * v >= 0.0;
            const double rate = speedingUp ? axis.acceleration : axis.deceleration;
            v = target > v ? std::min(target, v + rate * dt) : std::max(target, v - rate * dt);
        }
        heading += velocity[2] * dt;
        x += (std::cos(heading) * velocity[0] - std::sin(heading) * velocity[1]) * dt;
        y += (std::sin(heading) * velocity[0] + std::cos(heading) * velocity[1]) * dt;
    }

    // Configured over true encoder scale, averaged over the motors.
    double encoderGain() const {
        if (ownedMotors.empty()) return 1.0;
        double sum = 0.0;
        for (const auto& motor : ownedMotors) sum += motor->calibration.ticks_to_rad;
        return sum / static_cast<double>(ownedMotors.size()) / trueTicksToRad;
    }
};

class RawPowerKinematics : public drive::IKinematics {
public:
    explicit RawPowerKinematics(RawPowerPlant& plant) : plant_(plant) {}

    drive::DriveCommandResult applyCommand(const drive::ChassisVelocity& c, double) override {
        plant_.command = {c.vx, c.vy, c.wz};
        return {{c.vx, c.vy, c.wz}, false};
    }
    drive::ChassisVelocity estimateVelocity() override {
        return {plant_.velocity[0], plant_.velocity[1], plant_.velocity[2]};
    }
    void stop() override {
        ++plant_.kinematicsStops;
        plant_.command = {};
        for (auto& motor : plant_.ownedMotors) motor->stop();
    }
    bool supportsLateral() const override { return true; }
    std::vector<drive::IMotor*> motors() override { return plant_.motorList; }
    void applyRawPower(const drive::ChassisVelocity& direction, std::int32_t power) override {
        plant_.applyRawPower(direction, power);
    }

private:
    RawPowerPlant& plant_;
};

class RawPowerGyro : public drive::IImu {
public:
    explicit RawPowerGyro(const RawPowerPlant& plant) : plant_(plant) {}
    drive::GyroReading readGyro() override { return {0.0F, 0.0F, static_cast<float>(plant_.velocity[2])}; }

private:
    const RawPowerPlant& plant_;
};

// Headings wrap at ±π as a real odometry reports them. After `readsBeforeFailure`
// reads (when not negative) every reading is NaN, as from a failed sensor.
class RawPowerOdometry : public drive::IOdometry {
public:
    explicit RawPowerOdometry(const RawPowerPlant& plant) : plant_(plant) {}

    void update(double) override { ++updates; }
    drive::OdometryPose getPose() override { return {}; }
    drive::OdometryDisplacement getDisplacement() override {
        if (failing()) return {kNaN, kNaN};
        const double dx = plant_.x - originX_;
        const double dy = plant_.y - originY_;
        const double h = originHeading_;
        return {std::cos(h) * dx + std::sin(h) * dy, std::cos(h) * dy - std::sin(h) * dx};
    }
    double getHeading() override {
        if (failing()) return kNaN;
        return wrap((plant_.heading - originHeading_) * plant_.encoderGain());
    }
    double getImuHeading() override { return failing() ? kNaN : wrap(plant_.heading); }
    void reset() override {
        ++resets;
        originX_ = plant_.x;
        originY_ = plant_.y;
        originHeading_ = plant_.heading;
    }

    int readsBeforeFailure = -1;
    int updates = 0;
    int resets = 0;

private:
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    static double wrap(double angle) { return std::remainder(angle, 2.0 * 3.14159265358979323846); }
    bool failing() {
        if (readsBeforeFailure < 0) return false;
        if (readsBeforeFailure == 0) return true;
        --readsBeforeFailure;
        return false;
    }

    const RawPowerPlant& plant_;
    double originX_ = 0.0;
    double originY_ = 0.0;
    double originHeading_ = 0.0;
};

// The whole robot, advanced by the simulated clock while an experiment sleeps.
struct RawPowerRobot {
    explicit RawPowerRobot(int motorCount = 4) : plant(motorCount) {}

    RawPowerPlant plant;
    RawPowerKinematics kinematics{plant};
    RawPowerGyro gyro{plant};
    RawPowerOdometry odometry{plant};
    drive::Drive drive{kinematics, gyro};

    auto advance() {
        return [this](double dt) { plant.step(dt); };
    }
};

}  // namespace libvorn::testing
