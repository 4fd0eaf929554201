#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "motor.h"

namespace libvorn::testing {

// A motor whose back-EMF reading is a function of the open-loop power it
// holds. Records every command, so tests can check what was driven.
class ScriptedBemfMotor : public drive::IMotor {
public:
    using Bemf = std::function<std::int32_t(std::int32_t powerPercent)>;

    explicit ScriptedBemfMotor(
        std::int32_t port, Bemf bemf = [](std::int32_t) { return 0; })
        : port_(port), bemf_(std::move(bemf)) {}

    void setSpeed(std::int32_t percent) override {
        power = percent;
        powers.push_back(percent);
        calls.push_back("setSpeed " + std::to_string(percent));
    }
    void setVelocity(std::int32_t speed) override { calls.push_back("setVelocity " + std::to_string(speed)); }
    std::int32_t getBemf() override {
        ++reads;
        return bemf_(power);
    }
    void stop() override {
        power = 0;
        calls.push_back("stop");
    }
    void reset() override { calls.push_back("reset"); }
    const drive::MotorCalibration& getCalibration() const override { return calibration; }
    void setCalibration(const drive::MotorCalibration& value) override {
        calibration = value;
        calls.push_back("setCalibration");
    }
    std::int32_t getPort() const override { return port_; }
    void setFirmwarePid(float, float, float) override {}
    void getFirmwarePid(float& kp, float& ki, float& kd) const override { kp = ki = kd = 0.0F; }

    std::int32_t power = 0;
    std::vector<std::int32_t> powers;
    std::vector<std::string> calls;
    int reads = 0;
    drive::MotorCalibration calibration;

private:
    std::int32_t port_;
    Bemf bemf_;
};

// Reads `moving` (signed with the power) once the power reaches the
// breakaway of its direction, 0 below it.
inline ScriptedBemfMotor::Bemf breakawayAt(std::int32_t forwardPct, std::int32_t reversePct,
                                           std::int32_t moving = 10) {
    return [=](std::int32_t power) -> std::int32_t {
        if (power >= forwardPct && power > 0) return moving;
        if (-power >= reversePct && power < 0) return -moving;
        return 0;
    };
}

}  // namespace libvorn::testing
