/*
 * Simulates a drive chassis for tests. ChassisPlant turns a commanded body velocity into a world
 * pose by integrating it each step. Three drive interfaces share one plant by reference.
 * SimulatedKinematics feeds commands into the plant's step, SimulatedImu reports the plant's yaw
 * rate, and SimulatedOdometry reports the pose relative to an origin taken on reset. The plant
 * must outlive all three wrappers, since each keeps only a reference to it.
 */
#pragma once

#include <cmath>
#include <limits>
#include <vector>

#include "imu.h"
#include "kinematics.h"
#include "odometry.h"

namespace libvorn::testing {

// A chassis whose velocity follows the command with a first-order lag, with
// wheels that saturate and a yaw that drifts with forward speed (uneven wheels).
struct ChassisPlant {
    double timeConstant = 0.05;                                   // s
    // The default of infinity means a command never saturates.
    double wheelLimit = std::numeric_limits<double>::infinity();  // largest |vx|+|vy|+r|wz|
    double halfTrack = 0.1;                                       // m, the r above
    double yawDriftPerForward = 0.0;                              // rad/s of yaw per m/s forward
    drive::ChassisVelocity velocity;                              // body frame
    double x = 0.0;
    double y = 0.0;
    double heading = 0.0;  // unwrapped, world frame
    int stops = 0;

    // Saturation scales all three components by one factor, so the direction is kept. Example:
    // command (1, 1, 5) with halfTrack 0.1 gives a demand of 2.5; a limit of 2 gives a scale of
    // 0.8 and a command of (0.8, 0.8, 4). The lag then blends the velocity toward that scaled
    // command.
    bool step(drive::ChassisVelocity command, double dt) {
        const double demand = std::abs(command.vx) + std::abs(command.vy) + halfTrack * std::abs(command.wz);
        const bool saturated = demand > wheelLimit;
        if (saturated) {
            const double scale = wheelLimit / demand;
            command = {command.vx * scale, command.vy * scale, command.wz * scale};
        }
        // Clamped at 1 so that a dt longer than the time constant jumps straight to the command
        // instead of overshooting it. Example: dt 0.01 and a time constant of 0.05 close 0.2 of
        // the gap each step.
        const double blend = std::min(1.0, dt / timeConstant);
        velocity.vx += (command.vx - velocity.vx) * blend;
        velocity.vy += (command.vy - velocity.vy) * blend;
        velocity.wz += (command.wz - velocity.wz) * blend;
        // The heading is advanced before the position, so the position step already uses the new
        // heading. The drift term makes the heading turn while driving straight ahead.
        heading += (velocity.wz + yawDriftPerForward * velocity.vx) * dt;
        x += (std::cos(heading) * velocity.vx - std::sin(heading) * velocity.vy) * dt;
        y += (std::sin(heading) * velocity.vx + std::cos(heading) * velocity.vy) * dt;
        return saturated;
    }

    // Matches the rate integrated into the heading in step, so a gyro reading agrees with how the
    // heading moves.
    double yawRate() const { return velocity.wz + yawDriftPerForward * velocity.vx; }
};

class SimulatedKinematics : public drive::IKinematics {
public:
    explicit SimulatedKinematics(ChassisPlant& plant) : plant_(plant) {}

    drive::DriveCommandResult applyCommand(const drive::ChassisVelocity& command, double dt) override {
        // Reports the command as given, not the saturated copy that step works on, together with
        // step's saturation flag.
        return {{command.vx, command.vy, command.wz}, plant_.step(command, dt)};
    }
    drive::ChassisVelocity estimateVelocity() override { return plant_.velocity; }
    // Zeroes the velocity at once, with no lag, and counts the call so tests can check how often
    // stop was called.
    void stop() override {
        ++plant_.stops;
        plant_.velocity = {};
    }
    bool supportsLateral() const override { return true; }
    // No motors are listed, so code that needs motors finds none.
    std::vector<drive::IMotor*> motors() override { return {}; }
    void applyRawPower(const drive::ChassisVelocity&, std::int32_t) override {}

private:
    ChassisPlant& plant_;
};

class SimulatedImu : public drive::IImu {
public:
    explicit SimulatedImu(const ChassisPlant& plant) : plant_(plant) {}

    // Only the z axis carries a rate, narrowed to float.
    drive::GyroReading readGyro() override { return {0.0F, 0.0F, static_cast<float>(plant_.yawRate())}; }

private:
    const ChassisPlant& plant_;
};

// Reads the plant's pose exactly, heading wrapped to [-pi, pi] as a real odometry reports it.
class SimulatedOdometry : public drive::IOdometry {
public:
    explicit SimulatedOdometry(const ChassisPlant& plant) : plant_(plant) {}

    // Only counts calls: the pose is always read live from the plant.
    void update(double) override { ++updates; }
    drive::OdometryPose getPose() override {
        return {static_cast<float>(plant_.x), static_cast<float>(plant_.y), 0.0F,
                static_cast<float>(getHeading())};
    }
    drive::OdometryDisplacement getDisplacement() override {
        const double dx = plant_.x - origin_.x;
        const double dy = plant_.y - origin_.y;
        const double h = origin_.heading;
        // Rotates the world displacement since reset into the frame of the origin heading.
        // Example: with an origin heading of pi/2 and a move of +1 in world y, dx is 0 and dy is
        // 1, which gives forward 1 and lateral 0.
        return {std::cos(h) * dx + std::sin(h) * dy, std::cos(h) * dy - std::sin(h) * dx};
    }
    double getHeading() override {
        // std::remainder wraps to [-pi, pi]. Example: a relative heading of 4 rad is reported as 4
        // - 2pi, about -2.283.
        return std::remainder(plant_.heading - origin_.heading, 2.0 * 3.14159265358979323846);
    }
    double getImuHeading() override { return getHeading(); }
    // Captures the plant's current pose, so later displacement and heading readings are relative
    // to it.
    void reset() override { origin_ = {plant_.x, plant_.y, plant_.heading}; }

    int updates = 0;

private:
    struct Origin {
        double x = 0.0;
        double y = 0.0;
        double heading = 0.0;
    };
    const ChassisPlant& plant_;
    Origin origin_;
};

}  // namespace libvorn::testing
