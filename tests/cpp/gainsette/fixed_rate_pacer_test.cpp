/*
 * Checks the sample-period helpers and the fixed-rate pacer against a simulated clock. The pacer
 * sleeps toward absolute deadlines, so per-tick work does not accumulate, and a late tick moves
 * the schedule to the present rather than bursting to catch up. The tests rely on
 * experimentClock() reaching the clock that SimulatedTime holds.
 */
#include "fixed_rate_pacer.h"

#include <gtest/gtest.h>

#include <chrono>

#include "simulated_clock.h"

namespace libvorn::gainsette {
namespace {

using std::chrono::microseconds;
using testing::SimulatedTime;

TEST(SamplePeriod, IntegerDivisionWithRatesBelowOneCountedAsOne) {
    struct Case {
        int hz;
        long long periodUs;
        double dt;
    };
    // Periods are whole microseconds from integer division, for example 1000000 / 3 = 333333 µs,
    // while the dt stays exact at 1/3. Rates 0 and -7 count as 1 Hz. 2 MHz truncates to a 0 µs
    // period but keeps a dt of 5e-7.
    for (const Case c : {Case{500, 2000, 0.002}, Case{3, 333333, 1.0 / 3.0}, Case{1, 1000000, 1.0},
                         Case{0, 1000000, 1.0}, Case{-7, 1000000, 1.0}, Case{2000000, 0, 5e-7}}) {
        EXPECT_EQ(samplePeriod(c.hz).count(), c.periodUs) << c.hz;
        EXPECT_DOUBLE_EQ(nominalSampleDt(c.hz), c.dt) << c.hz;
    }
}

TEST(FixedRatePacer, SleepsToAbsoluteDeadlines) {
    SimulatedTime time;
    const SteadyTime start = time.clock.now();
    FixedRatePacer pacer(time.clock, 500, start);
    time.clock.readCost = microseconds(300);  // work between ticks does not stretch the period
    for (int i = 0; i < 10; ++i) pacer.waitForNextTick();
    // At 500 Hz the period is 2000 µs, so ten ticks end at 0.020 s even though each clock read
    // costs 300 µs.
    EXPECT_NEAR(time.clock.elapsedSeconds(), 0.020, 1e-5);
    EXPECT_EQ(time.clock.sleeps, 10);
}

TEST(FixedRatePacer, LateTickMovesTheDeadlineToThePresent) {
    SimulatedTime time;
    FixedRatePacer pacer(time.clock, 100);
    // The clock is advanced to 35 ms, 3.5 periods of 10 ms, before the first wait.
    time.clock.advanceTo(time.clock.now() + microseconds(35000));  // 3.5 periods late
    pacer.waitForNextTick();
    EXPECT_EQ(time.clock.sleeps, 0);  // no burst: the next tick is due at once, then one period later
    const SteadyTime rebased = time.clock.now();
    pacer.waitForNextTick();
    EXPECT_EQ(time.clock.sleeps, 1);
    // The tick after the rebase comes one full 10 ms period after the late tick returned.
    EXPECT_NEAR(std::chrono::duration<double>(time.clock.now() - rebased).count(), 0.010, 1e-6);
}

TEST(SleepFor, SleepsRelativeToThePresent) {
    SimulatedTime time;
    sleepFor(experimentClock(), std::chrono::milliseconds(500));
    EXPECT_NEAR(time.clock.elapsedSeconds(), 0.5, 1e-9);
}

}  // namespace
}  // namespace libvorn::gainsette
