#include "velocity_pid.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using libvorn::drive::Feedforward;
using libvorn::drive::PidGains;
using libvorn::drive::VelocityPid;

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Step {
    double setpoint;
    double acceleration;
    double measurement;
    double dt;
    double limit;
    double output;
    double integral;
    double filteredDerivative;
    bool saturated;
};

void runSteps(VelocityPid& pid, const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        bool saturated = !s.saturated;
        const double out =
            pid.calculate(s.setpoint, s.acceleration, s.measurement, s.dt, s.limit, &saturated);
        SCOPED_TRACE(i);
        EXPECT_NEAR(out, s.output, 1e-12);
        EXPECT_NEAR(pid.integral(), s.integral, 1e-12);
        EXPECT_NEAR(pid.filteredDerivative(), s.filteredDerivative, 1e-12);
        EXPECT_EQ(saturated, s.saturated);
    }
}

TEST(VelocityPid, FeedforwardPidAndDerivativeOnMeasurement) {
    VelocityPid pid({2.0, 1.0, 0.5}, {0.1, 1.5, 0.2});
    runSteps(pid,
             {
                 // raw = 1.5 + 0.1 + 0.2*0.5 + 2*0.6 + 0; the first measurement has no derivative
                 {1.0, 0.5, 0.4, 0.1, kInf, 2.9, 0.06, 0.0, false},
                 // d = (0.5-0.4)/0.1 = 1, filtered 0 + (1-0)*0.3 = 0.3
                 {1.0, 0.0, 0.5, 0.1, kInf, 1.5 + 0.1 + 2 * 0.5 + 0.06 - 0.5 * 0.3, 0.11, 0.3, false},
                 // dt 0: no sample (filtered decays by 0.7), no integration, measurement still taken
                 {1.0, 0.0, 0.9, 0.0, kInf, 1.5 + 0.1 + 2 * 0.1 + 0.11 - 0.5 * 0.21, 0.11, 0.21, false},
                 // measurement unchanged since the dt 0 step: the sample is 0
                 {1.0, 0.0, 0.9, 0.1, kInf, 1.5 + 0.1 + 2 * 0.1 + 0.11 - 0.5 * 0.147, 0.12, 0.147, false},
             });
}

TEST(VelocityPid, StaticFrictionFollowsTheSetpointSign) {
    struct Case {
        double setpoint;
        double output;
    };
    for (const Case& c : {Case{0.0, 0.0}, Case{-2.0, -0.1}, Case{3.0, 0.1}}) {
        VelocityPid pid({}, {0.1, 0.0, 0.0});
        EXPECT_DOUBLE_EQ(pid.calculate(c.setpoint, 0.0, 0.0, 0.1, kInf), c.output) << c.setpoint;
    }
}

TEST(VelocityPid, IntegratesOnlyWithPositiveKi) {
    for (double ki : {0.0, -1.0}) {
        VelocityPid pid({0.0, ki, 0.0}, {0.0, 0.0, 0.0});
        pid.calculate(1.0, 0.0, 0.0, 0.1, kInf);
        pid.calculate(1.0, 0.0, 0.0, 0.1, kInf);
        EXPECT_EQ(pid.integral(), 0.0) << ki;
    }
}

TEST(VelocityPid, AtTheLimitOnlyAnErrorPullingBackIntegrates) {
    // Pushing further out: raw 2 above the limit 1.5 with a positive error.
    VelocityPid pushing({2.0, 1.0, 0.0}, {0.0, 0.0, 0.0});
    runSteps(pushing, {{1.0, 0.0, 0.0, 0.1, 1.5, 1.5, 0.0, 0.0, true}});

    // Pulling back: raw 3 - 0.4 = 2.6 above the limit, error -0.2; the sign of
    // the limit does not matter.
    for (double limit : {1.5, -1.5}) {
        VelocityPid pulling({2.0, 1.0, 0.0}, {0.0, 3.0, 0.0});
        runSteps(pulling, {{1.0, 0.0, 1.2, 0.1, limit, 1.5, (-0.2 + 0.4 * -1.1) * 0.1, 0.0, true}});
    }
}

TEST(VelocityPid, ResetClearsTheStateAndTheFirstMeasurementTakesNoDerivative) {
    // The demo robot's accepted vx gains, and a wheel still reading 0.05 m/s
    // when a motion resets the loop and steps it 1e-7 s later.
    VelocityPid pid({1.27, 6.4, 0.019}, {0.0, 0.0, 0.0});
    pid.calculate(0.4, 0.0, 0.3, 0.005, kInf);
    pid.calculate(0.4, 0.0, 0.35, 0.005, kInf);
    ASSERT_NE(pid.filteredDerivative(), 0.0);
    pid.reset();
    EXPECT_EQ(pid.integral(), 0.0);
    EXPECT_EQ(pid.filteredDerivative(), 0.0);

    // Taken against 0, the sample 0.05 / 1e-7 would command 0.019 * 0.3 * 5e5 = -2850 m/s.
    runSteps(pid, {
                      {0.0, 0.0, 0.05, 1e-7, kInf, 1.27 * -0.05, -0.05 * 1e-7, 0.0, false},
                      // Every later measurement is differentiated: (0.06 - 0.05) / 0.005 = 2.
                      {0.0, 0.0, 0.06, 0.005, kInf, 1.27 * -0.06 + 6.4 * -0.05 * 1e-7 - 0.019 * 0.6,
                       -0.05 * 1e-7 - 0.06 * 0.005, 0.6, false},
                  });
}

// A reading that is not finite would stay in the filter and the integral for good.
TEST(VelocityPid, ANonFiniteMeasurementRepeatsTheLastOutputAndKeepsTheState) {
    const PidGains gains{2.0, 1.0, 0.5};
    const Feedforward ff{0.1, 1.0, 0.0};
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), kInf, -kInf}) {
        SCOPED_TRACE(bad);
        VelocityPid pid(gains, ff);
        VelocityPid unaffected(gains, ff);
        EXPECT_EQ(pid.calculate(1.0, 0.0, bad, 0.01, kInf), 0.0);  // nothing commanded yet
        const double first = pid.calculate(1.0, 0.0, 0.2, 0.01, kInf);
        unaffected.calculate(1.0, 0.0, 0.2, 0.01, kInf);

        bool saturated = true;
        EXPECT_EQ(pid.calculate(1.0, 0.0, bad, 0.01, 1.0, &saturated), first);
        EXPECT_FALSE(saturated);
        EXPECT_EQ(pid.integral(), unaffected.integral());
        EXPECT_EQ(pid.filteredDerivative(), unaffected.filteredDerivative());
        EXPECT_EQ(pid.calculate(1.0, 0.0, 0.3, 0.01, kInf), unaffected.calculate(1.0, 0.0, 0.3, 0.01, kInf));
    }
}

}  // namespace
