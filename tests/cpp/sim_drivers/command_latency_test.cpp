#include <gtest/gtest.h>

#include "motor_coprocessor.h"
#include "sim_drivers_fixture.h"
#include "sim_motor.h"

namespace libvorn::robot {
namespace {

using CommandLatencyTest = SimDriversTest;

constexpr double kLatency = MotorCoprocessor::kCommandLatencyS;
constexpr double kPeriod = MotorCoprocessor::kControlPeriodS;

struct LatencyCase {
    const char* name;
    bool holdSpeed;  // through the firmware loop, else open-loop power
    double step;     // the world's step size
};

// Power, a speed to hold and a stop all cross the link: the wheel answers
// kLatency (within one control period) after the write, however the world steps.
TEST_F(CommandLatencyTest, CommandsTakeEffectOneLatencyAfterTheyAreWritten) {
    const LatencyCase cases[] = {
        {"power, 1 ms steps", false, 0.001},
        {"power, 5 ms steps", false, 0.005},
        {"held speed, 1 ms steps", true, 0.001},
    };
    for (const LatencyCase& c : cases) {
        SCOPED_TRACE(c.name);
        configure();
        SimMotor motor(0);
        motor.setFirmwarePid(0.05f, 1.0f, 0.0f);
        const auto command = [&] { c.holdSpeed ? motor.setVelocity(1500) : motor.setSpeed(50); };
        command();
        advance(kLatency - kPeriod - c.step, c.step);
        EXPECT_EQ(motor.getBemf(), 0);
        advance(2 * kPeriod + c.step, c.step);
        EXPECT_GT(motor.getBemf(), 0);

        advance(1.5, c.step);
        const std::int32_t cruising = motor.getBemf();
        EXPECT_NEAR(cruising, 1500, 20);
        motor.stop();
        advance(kLatency - kPeriod - c.step, c.step);
        EXPECT_NEAR(motor.getBemf(), cruising, 20);
        advance(2 * kPeriod + c.step, c.step);
        EXPECT_LT(motor.getBemf(), cruising - 20);
        motor.stop();
        advance(0.1);
    }
}

// On the real clock the world moves only when something reads it; the latency
// still counts from the write, not from the last read before it.
TEST_F(CommandLatencyTest, OnTheRealClockTheLatencyCountsFromTheWrite) {
    double now = 0.0;
    platform.setTickClock([&now] { return now; });
    configure();
    platform.setAutoTick(true);
    SimMotor motor(0);
    for (int ms = 0; ms < 200; ++ms) {
        now += 0.001;
        motor.getBemf();
    }
    now += 0.04;  // nothing reads the world meanwhile
    motor.setSpeed(50);
    now += kLatency - 2 * kPeriod;
    EXPECT_EQ(motor.getBemf(), 0);
    now += 3 * kPeriod;
    EXPECT_GT(motor.getBemf(), 0);
    platform.setTickClock({});
}

// A fresh world is a fresh robot: what the old one was told, in flight or
// held, must not drive it. The firmware gains stay.
TEST_F(CommandLatencyTest, AFreshWorldGetsNoneOfTheOldWorldsCommands) {
    for (const bool holdSpeed : {false, true}) {
        SCOPED_TRACE(holdSpeed ? "held speed" : "power in flight");
        configure();
        SimMotor motor(0);
        motor.setFirmwarePid(0.05f, 1.0f, 0.0f);
        if (holdSpeed) {
            motor.setVelocity(1500);
            advance(0.5);
            ASSERT_GT(motor.getBemf(), 1000);
        } else {
            motor.setSpeed(50);
        }
        configure();
        advance(0.2);
        EXPECT_EQ(motor.getBemf(), 0);
        motor.setVelocity(900);
        advance(1.0);
        EXPECT_NEAR(motor.getBemf(), 900, 20);
        motor.stop();
        advance(0.1);
    }
}

}  // namespace
}  // namespace libvorn::robot
