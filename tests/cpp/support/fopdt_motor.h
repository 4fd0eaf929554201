#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "first_order_delay.h"
#include "motor.h"

namespace libvorn::testing {

// A drive motor whose back-EMF follows its drive power through a first-order
// lag with dead time, read with Gaussian noise. setVelocity closes a
// firmware PID on the back-EMF at every step of simulated time. Records
// every call but getBemf, and the speed it came at, so tests can check the
// order of commands and what the motor was doing.
class FopdtMotor : public drive::IMotor {
public:
    struct Plant {
        double gain = 1.5;  // back-EMF per percent of power
        double deadTime = 0.03;
        double lag = 0.15;
        double noise = 0.0;  // standard deviation of a reading
    };

    FopdtMotor(std::int32_t port, Plant plant, unsigned seed = 1)
        : port_(port), plant_(plant), speed_(plant.gain, plant.deadTime, plant.lag), noise_(seed) {}

    void advance(double dt) {
        if (mode_ == Mode::Velocity) speed_.setInput(firmwareOutput(dt));
        speed_.advance(dt);
    }

    void setSpeed(std::int32_t percent) override {
        record("setSpeed " + std::to_string(percent));
        mode_ = Mode::Open;
        speed_.setInput(std::clamp(percent, -100, 100));
    }
    void setVelocity(std::int32_t speed) override {
        record("setVelocity " + std::to_string(speed));
        mode_ = Mode::Velocity;
        target_ = speed;
    }
    std::int32_t getBemf() override {
        ++reads;
        const double reading = speed_.output() + (plant_.noise > 0.0 ? gauss_(noise_) * plant_.noise : 0.0);
        return static_cast<std::int32_t>(std::lround(reading));
    }
    void stop() override {
        record("stop");
        mode_ = Mode::Open;
        speed_.setInput(0.0);
    }
    void reset() override {
        record("reset");
        integral_ = 0.0;
        previousSpeed_ = speed_.output();
    }
    const drive::MotorCalibration& getCalibration() const override { return calibration_; }
    void setCalibration(const drive::MotorCalibration& calibration) override { calibration_ = calibration; }
    std::int32_t getPort() const override { return port_; }
    void setFirmwarePid(float kp, float ki, float kd) override {
        record("setFirmwarePid " + gainsText(kp, ki, kd));
        kp_ = kp;
        ki_ = ki;
        kd_ = kd;
    }
    void getFirmwarePid(float& kp, float& ki, float& kd) const override {
        kp = kp_;
        ki = ki_;
        kd = kd_;
    }

    static std::string gainsText(float kp, float ki, float kd) {
        return std::to_string(kp) + " " + std::to_string(ki) + " " + std::to_string(kd);
    }

    double speed() const { return speed_.output(); }
    std::vector<std::string> calls;
    std::vector<double> speedAtCall;  // the true speed when each call came
    int reads = 0;

private:
    enum class Mode { Open, Velocity };

    void record(std::string call) {
        calls.push_back(std::move(call));
        speedAtCall.push_back(speed_.output());
    }

    // Percent of power, the derivative on the speed, integration held while saturated.
    double firmwareOutput(double dt) {
        const double speed = speed_.output();
        const double error = target_ - speed;
        const double derivative = (speed - previousSpeed_) / dt;
        previousSpeed_ = speed;
        const double raw = kp_ * error + ki_ * (integral_ + error * dt) - kd_ * derivative;
        const double out = std::clamp(raw, -100.0, 100.0);
        if (out == raw) integral_ += error * dt;
        return out;
    }

    std::int32_t port_;
    Plant plant_;
    FirstOrderDelay speed_;
    std::mt19937 noise_;
    std::normal_distribution<double> gauss_{0.0, 1.0};
    Mode mode_ = Mode::Open;
    double target_ = 0.0;
    double integral_ = 0.0;
    double previousSpeed_ = 0.0;
    float kp_ = 0.0F;
    float ki_ = 0.0F;
    float kd_ = 0.0F;
    drive::MotorCalibration calibration_;
};

}  // namespace libvorn::testing
