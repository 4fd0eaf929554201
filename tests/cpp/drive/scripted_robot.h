#pragma once

#include <string>
#include <vector>

#include "imu.h"
#include "kinematics.h"

namespace libvorn::testing {

// Hands out a set velocity and records every command and call in order.
class ScriptedKinematics : public drive::IKinematics {
public:
    drive::DriveCommandResult applyCommand(const drive::ChassisVelocity& command, double dt) override {
        calls.push_back("applyCommand");
        commands.push_back(command);
        dts.push_back(dt);
        return result;
    }
    drive::ChassisVelocity estimateVelocity() override {
        calls.push_back("estimateVelocity");
        return measured;
    }
    void stop() override { calls.push_back("stop"); }
    bool supportsLateral() const override { return true; }
    std::vector<drive::IMotor*> motors() override { return {}; }
    void applyRawPower(const drive::ChassisVelocity&, std::int32_t) override {}

    drive::ChassisVelocity measured;
    drive::DriveCommandResult result;
    std::vector<std::string> calls;
    std::vector<drive::ChassisVelocity> commands;
    std::vector<double> dts;
};

class ScriptedImu : public drive::IImu {
public:
    drive::GyroReading readGyro() override {
        ++reads;
        if (calls != nullptr) calls->push_back("readGyro");
        return reading;
    }

    drive::GyroReading reading;
    int reads = 0;
    // When set, the reads join another double's call log, to check their order.
    std::vector<std::string>* calls = nullptr;
};

}  // namespace libvorn::testing
