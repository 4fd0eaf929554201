/*
 * Checks that waitUntilStill blocks on simulated time until each given motor's readings settle,
 * skipping null entries, and returns the motors that never settle before a time bound. The
 * fixture's SimulatedTime calls back into the FopdtMotor on each clock advance, so the motor's
 * coast moves on only as the waiting code advances the clock.
 */
#include "motor_rest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fopdt_motor.h"
#include "scripted_bemf_motor.h"
#include "simulated_clock.h"

namespace libvorn::gainsette {
namespace {

using testing::FopdtMotor;
using testing::ScriptedBemfMotor;

struct MotorRestTest : ::testing::Test {
    // Slow and noisy, no friction: its coast only ever approaches rest.
    FopdtMotor coasting{0, {1.5, 0.03, 0.5, 1.0}, 3U};
    testing::SimulatedTime time{[this](double dt) { coasting.advance(dt); }};
};

TEST_F(MotorRestTest, WaitsUntilACoastingMotorIsWithinItsNoiseOfRest) {
    coasting.setSpeed(100);
    time.clock.advanceTo(time.clock.now() + std::chrono::seconds(3));
    coasting.stop();
    const double stoppedAt = time.clock.elapsedSeconds();

    // An empty result means every non-null motor settled; the null entry is skipped.
    EXPECT_TRUE(waitUntilStill({&coasting, nullptr}).empty());
    EXPECT_LT(std::abs(coasting.speed()), 3.0);  // of 150
    EXPECT_GT(time.clock.elapsedSeconds() - stoppedAt, 1.5);
    EXPECT_LT(time.clock.elapsedSeconds() - stoppedAt, 3.0);
}

TEST_F(MotorRestTest, AStillMotorWaitsTwoWindowsAndAMotorThatNeverSettlesTheBound) {
    ScriptedBemfMotor resting(1, [](std::int32_t) { return 7; });  // still, at any level
    int reads = 0;
    ScriptedBemfMotor spinningUp(2, [&reads](std::int32_t) { return ++reads; });
    struct Case {
        const char* name;
        std::vector<drive::IMotor*> motors;
        std::vector<drive::IMotor*> unsettled;
        double seconds;
    };
    // Readings come every 10 ms, so two windows hold 2 × kRestReadingsPerWindow readings with the
    // first at the start, one interval fewer. spinningUp's value rises on every read, so that case
    // runs the full 3 s bound and returns only that motor.
    const Case cases[] = {
        {"no motor", {nullptr}, {}, 0.0},
        {"still", {&resting}, {}, (2 * kRestReadingsPerWindow - 1) * 0.01},
        {"never settles", {&resting, &spinningUp}, {&spinningUp}, 3.0},
    };
    for (const Case& c : cases) {
        const double start = time.clock.elapsedSeconds();
        EXPECT_EQ(waitUntilStill(c.motors), c.unsettled) << c.name;
        EXPECT_NEAR(time.clock.elapsedSeconds() - start, c.seconds, 1e-9) << c.name;
    }
    EXPECT_EQ(resting.calls, std::vector<std::string>{});  // read, never commanded
}

}  // namespace
}  // namespace libvorn::gainsette
