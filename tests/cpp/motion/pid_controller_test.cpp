/*
 * Checks a PID controller call by call. Each test builds a PidController from a PidConfig, feeds
 * (error, dt) pairs to calculate, and compares the returned output with hand-worked values. The
 * controller keeps state between calls: the integral, the previous error, the filtered derivative
 * and whether a derivative exists yet. So the order of calls matters, and reset clears that state.
 * The last tests check that makeMotionPid chooses between the heading and distance configs, and
 * that a non-finite error leaves the state as if the call never happened.
 */
#include "pid_controller.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "unified_motion_pid_config.h"

namespace {

using libvorn::motion::makeMotionPid;
using libvorn::motion::PidConfig;
using libvorn::motion::PidController;
using libvorn::motion::UnifiedMotionPidConfig;

// One expected call: the inputs error and dt, then the output and the integral the controller must
// hold after it.
struct Step {
    double error;
    double dt;
    double output;
    double integral;
};

// Runs the rows in order on the same controller, so each row sees the state the earlier rows left.
// SCOPED_TRACE names the failing row's index.
void runSteps(PidController& pid, const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(pid.calculate(steps[i].error, steps[i].dt), steps[i].output, 1e-12);
        EXPECT_NEAR(pid.integral(), steps[i].integral, 1e-12);
    }
}

// These limits are shared by the tests below. The integral is bounded to ±0.3, and errors inside
// 0.05 are not integrated. With alpha 0.5, each new raw derivative counts half. Output is clamped
// to ±10.
PidConfig config(double kp, double ki, double kd) {
    PidConfig c;
    c.kp = kp;
    c.ki = ki;
    c.kd = kd;
    c.integral_limit = 0.3;
    c.integral_deadband = 0.05;
    c.derivative_alpha = 0.5;
    c.output_min = -10.0;
    c.output_max = 10.0;
    return c;
}

TEST(PidController, StepsWithDeadbandFilteredDerivativeAndBoundedIntegral) {
    PidController pid(config(1.0, 0.5, 0.2));
    // Tracing the rows: the integral goes 0.4*0.1 = 0.04 and then 0.06. The raw derivative is
    // (0.2-0.4)/0.1 = -2, filtered to -1. Next it is (0.03-0.2)/0.1 = -1.7, giving 0.5*-1.7 +
    // 0.5*-1 = -1.35. On the 6.0 row the integral would be 0.66, so it stops at 0.3, and the
    // output stops at 10.
    runSteps(pid, {
                      {0.4, 0.1, 0.4 + 0.5 * 0.04, 0.04},                  // first call: no derivative
                      {0.2, 0.1, 0.2 + 0.5 * 0.06 + 0.2 * -1.0, 0.06},     // d = 0.5*(-2) + 0.5*0
                      {0.03, 0.1, 0.03 + 0.5 * 0.06 + 0.2 * -1.35, 0.06},  // inside the deadband
                      {0.0, 0.0, 0.0, 0.06},                               // dt 0: nothing changes
                      {6.0, 0.1, 10.0, 0.3},                               // integral and output bounded
                      {-8.0, 0.1, -10.0, -0.3},
                  });
}

// Only kd is set, so the output is the filtered derivative alone. The jump from 2.0 to 3.0 across
// the reset must not show up as a derivative.
TEST(PidController, FirstCallAfterResetHasNoDerivativeKick) {
    PidController pid(config(0.0, 0.0, 1.0));
    pid.calculate(1.0, 0.1);
    pid.calculate(2.0, 0.1);
    pid.reset();
    EXPECT_EQ(pid.integral(), 0.0);
    // A dt of 0 does not count as the first call.
    EXPECT_EQ(pid.calculate(3.0, 0.0), 0.0);
    EXPECT_EQ(pid.calculate(3.0, 0.1), 0.0);
    // (e2 - e1) / dt = 10, half of it with alpha 0.5; the filter restarted from 0.
    EXPECT_NEAR(pid.calculate(4.0, 0.1), 5.0, 1e-12);
}

// The raw derivative is (1-0)/0.1 = 10 and the filter starts at 0, so the output is alpha*10 with
// alpha clamped. 1.5 gives 10, -0.2 gives 0 and 0.25 gives 2.5.
TEST(PidController, DerivativeAlphaIsClampedToUnitRange) {
    struct Case {
        double alpha;
        double derivative;
    };
    // NaN clamps too, to 0.
    for (const Case& c : {Case{1.5, 10.0}, Case{-0.2, 0.0}, Case{0.25, 2.5},
                          Case{std::numeric_limits<double>::quiet_NaN(), 0.0}}) {
        PidConfig cfg = config(0.0, 0.0, 1.0);
        cfg.derivative_alpha = c.alpha;
        PidController pid(cfg);
        pid.calculate(0.0, 0.1);
        EXPECT_NEAR(pid.calculate(1.0, 0.1), c.derivative, 1e-12) << c.alpha;
        EXPECT_NEAR(pid.filteredDerivative(), c.derivative, 1e-12) << c.alpha;
    }
}

// With ki 1 and kp 0 the output equals the integral. 1e-9*0.1 adds 1e-10, and the opposite error
// takes it back to 0. An error of exactly 0 adds nothing.
TEST(PidController, ZeroDeadbandIntegratesEveryNonZeroError) {
    PidConfig cfg = config(0.0, 1.0, 0.0);
    cfg.integral_deadband = 0.0;
    PidController pid(cfg);
    runSteps(pid, {{0.0, 0.1, 0.0, 0.0}, {1e-9, 0.1, 1e-10, 1e-10}, {-1e-9, 0.1, 0.0, 0.0}});
}

// With min 1 above max -1, an output of 5 exceeds max and becomes -1 without being checked against
// min. An output of -5 passes the max test and is raised to min 1. An output of 0 exceeds max, so
// it becomes -1.
TEST(PidController, MaximumIsTestedBeforeMinimum) {
    struct Case {
        double min;
        double max;
        double error;
        double output;
    };
    for (const Case& c : {Case{-1.0, 1.0, 5.0, 1.0}, Case{-1.0, 1.0, -5.0, -1.0}, Case{1.0, -1.0, 5.0, -1.0},
                          Case{1.0, -1.0, -5.0, 1.0}, Case{1.0, -1.0, 0.0, -1.0}}) {
        PidConfig cfg = config(1.0, 0.0, 0.0);
        cfg.output_min = c.min;
        cfg.output_max = c.max;
        PidController pid(cfg);
        EXPECT_EQ(pid.calculate(c.error, 0.1), c.output) << c.min << " " << c.error;
    }
}

// Block 1 takes heading_pid. Blocks 0 and 2, and -1, all take distance_pid.
TEST(PidController, MotionPidBlockOneIsTheHeadingController) {
    UnifiedMotionPidConfig motion;
    motion.distance_pid.kp = 2.0;
    motion.heading_pid.kp = 7.0;
    EXPECT_EQ(makeMotionPid(motion, 1)->config().kp, 7.0);
    for (int block : {0, 2, -1}) EXPECT_EQ(makeMotionPid(motion, block)->config().kp, 2.0);
}

// A twin controller gets only the finite errors. Matching it afterwards shows that the refused
// step changed neither the integral, the previous error nor the filter.
TEST(PidController, ANonFiniteErrorIsRefusedForItsStep) {
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        PidController pid(config(1.0, 0.5, 0.2));
        PidController unaffected(config(1.0, 0.5, 0.2));
        pid.calculate(0.2, 0.1);
        unaffected.calculate(0.2, 0.1);
        EXPECT_EQ(pid.calculate(bad, 0.1), 0.0);
        EXPECT_EQ(pid.integral(), unaffected.integral());
        EXPECT_EQ(pid.calculate(0.4, 0.1), unaffected.calculate(0.4, 0.1));
        EXPECT_EQ(pid.filteredDerivative(), unaffected.filteredDerivative());
    }
}

}  // namespace
