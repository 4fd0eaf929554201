#pragma once

#include <cstdint>
#include <vector>

#include "first_order_delay.h"
#include "imu.h"
#include "kinematics.h"

namespace libvorn::testing {

// One axis of the chassis below.
struct FopdtAxis {
    double gain = 1.0;
    double deadTime = 0.05;  // s
    double lag = 0.2;        // s
};

// A chassis whose vx, vy and yaw rate each follow the drive's command
// through a first-order lag with dead time. Time passes only through
// `advance`, which a simulated clock calls while the experiment sleeps.
class FopdtChassis : public drive::IKinematics, public drive::IImu {
public:
    using Axis = FopdtAxis;

    explicit FopdtChassis(Axis vx = {}, Axis vy = {}, Axis wz = {})
        : vx_(vx.gain, vx.deadTime, vx.lag),
          vy_(vy.gain, vy.deadTime, vy.lag),
          wz_(wz.gain, wz.deadTime, wz.lag) {}

    void advance(double dt) {
        vx_.advance(dt);
        vy_.advance(dt);
        wz_.advance(dt);
    }

    drive::DriveCommandResult applyCommand(const drive::ChassisVelocity& command, double dt) override {
        ++updates;
        lastDt = dt;
        vx_.setInput(command.vx);
        vy_.setInput(command.vy);
        wz_.setInput(command.wz);
        commands.push_back(command);
        return {{command.vx, command.vy, command.wz}, false};
    }
    drive::ChassisVelocity estimateVelocity() override { return {vx_.output(), vy_.output(), wz_.output()}; }
    void stop() override {
        ++stops;
        vx_.stop();
        vy_.stop();
        wz_.stop();
    }
    bool supportsLateral() const override { return true; }
    std::vector<drive::IMotor*> motors() override { return {}; }
    void applyRawPower(const drive::ChassisVelocity&, std::int32_t) override {}

    drive::GyroReading readGyro() override { return {0.0F, 0.0F, static_cast<float>(wz_.output())}; }

    int updates = 0;
    int stops = 0;
    double lastDt = 0.0;
    std::vector<drive::ChassisVelocity> commands;

private:
    FirstOrderDelay vx_;
    FirstOrderDelay vy_;
    FirstOrderDelay wz_;
};

}  // namespace libvorn::testing
