/*
 * Checks TrapezoidalProfile::calculate. It is a static function that, for an elapsed time t, a
 * start state, a goal state and constraints (max velocity, acceleration, deceleration), returns
 * the position and velocity on the profile at t. Since it keeps no state, every sample is computed
 * afresh from the start. The tests cover the full trapezoid and its mirror, triangular profiles
 * below the limit, a missing deceleration, an over-limit start speed, starting at the goal, and
 * the exact error texts for bad limits.
 */
#include "trapezoidal_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

using libvorn::motion::TrapezoidalProfile;
using State = TrapezoidalProfile::State;
using Constraints = TrapezoidalProfile::Constraints;

// NaN stands in for a missing or invalid limit in the cases below.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Sample {
    double t;
    double position;
    double velocity;
};

// Each sample calls calculate independently with the same start and goal, so the order of samples
// does not matter.
void expectSamples(const State& current, const State& goal, const Constraints& limits,
                   std::initializer_list<Sample> samples) {
    for (const Sample& s : samples) {
        const State state = TrapezoidalProfile::calculate(s.t, current, goal, limits);
        EXPECT_NEAR(state.position, s.position, 1e-12) << "t=" << s.t;
        EXPECT_NEAR(state.velocity, s.velocity, 1e-12) << "t=" << s.t;
    }
}

// 3 m at up to 1 m/s, accelerating at 2 and braking at 1: accelerate until
// 0.5 s, cruise until 2.75 s, brake until 3.75 s.
TEST(TrapezoidalProfile, TrapezoidAcceleratesCruisesAndBrakes) {
    // At t = 3.25 the robot has braked 0.5 s since 2.75. Speed is 1 - 0.5 = 0.5. Position is 2.5 +
    // 0.5 - 0.5*0.25 = 2.875.
    expectSamples({0.0, 0.0}, {3.0, 0.0}, {1.0, 2.0, 1.0},
                  {{0.25, 0.0625, 0.5}, {1.0, 0.75, 1.0}, {3.25, 2.875, 0.5}, {4.0, 3.0, 0.0}});
}

// Every expected sample is the forward case negated.
TEST(TrapezoidalProfile, GoalBehindMirrorsTheProfile) {
    expectSamples({0.0, 0.0}, {-3.0, 0.0}, {1.0, 2.0, 1.0},
                  {{0.25, -0.0625, -0.5}, {1.0, -0.75, -1.0}, {3.25, -2.875, -0.5}, {4.0, -3.0, 0.0}});
}

TEST(TrapezoidalProfile, ShortDistancePeaksBelowTheLimit) {
    struct Case {
        double distance;
        double accel;
        double decel;
    };
    for (const Case& c : {Case{1.0, 1.0, 3.0}, Case{0.5, 1.0, 1.0}, Case{0.2, 2.0, 0.5}}) {
        // The peak satisfies v²/2A + v²/2D = F. For F = 1, A = 1, D = 3 that gives v² = 6/4, so
        // the peak is about 1.22, well under the limit of 10.
        const double peak = std::sqrt(2.0 * c.distance * c.accel * c.decel / (c.accel + c.decel));
        // The peak is reached at the end of the acceleration, peak / A.
        const double t = peak / c.accel;
        const State state =
            TrapezoidalProfile::calculate(t, {0.0, 0.0}, {c.distance, 0.0}, {10.0, c.accel, c.decel});
        EXPECT_NEAR(state.velocity, peak, 1e-12) << c.distance;
        // The distance covered while accelerating to the peak is v²/2A. In the first case that is
        // 0.75.
        EXPECT_NEAR(state.position, peak * peak / (2.0 * c.accel), 1e-12) << c.distance;
    }
    // With D = A the peak is sqrt(F*A).
    EXPECT_NEAR(TrapezoidalProfile::calculate(std::sqrt(0.5), {}, {0.5, 0.0}, {10.0, 1.0, 1.0}).velocity,
                std::sqrt(0.5), 1e-12);
}

// EXPECT_EQ demands bit-identical results, so decel 0 or NaN must take exactly the path of decel
// equal to the acceleration.
TEST(TrapezoidalProfile, ZeroOrNaNDecelerationMeansTheAcceleration) {
    const State current{0.2, 0.1};
    const State goal{2.0, 0.0};
    for (double decel : {0.0, kNaN}) {
        for (double t : {0.1, 0.6, 1.5, 2.4, 5.0}) {
            const State a = TrapezoidalProfile::calculate(t, current, goal, {0.8, 1.5, decel});
            const State b = TrapezoidalProfile::calculate(t, current, goal, {0.8, 1.5, 1.5});
            EXPECT_EQ(a.position, b.position) << t;
            EXPECT_EQ(a.velocity, b.velocity) << t;
        }
    }
}

TEST(TrapezoidalProfile, StartVelocityAboveTheLimitIsCut) {
    // Cut to 1 m/s, the profile cruises from the start.
    expectSamples({0.0, 3.0}, {10.0, 0.0}, {1.0, 2.0, 2.0}, {{0.5, 0.5, 1.0}, {0.0, 0.0, 1.0}});
}

TEST(TrapezoidalProfile, AtTheGoalAtRestStaysThere) {
    // Any t, including 0 and long after, returns the goal at rest.
    expectSamples({2.0, 0.0}, {2.0, 0.0}, {1.0, 1.0, 1.0},
                  {{0.0, 2.0, 0.0}, {0.1, 2.0, 0.0}, {5.0, 2.0, 0.0}});
}

TEST(TrapezoidalProfile, InvalidLimitsThrowInvalidArgument) {
    struct Case {
        Constraints limits;
        std::string message;
    };
    // The cases imply the order of checks: velocity first, then acceleration, then deceleration.
    // So {0, 0, -1} reports velocity and {1, -2, -1} reports acceleration. A deceleration of 0 is
    // valid.
    const std::string velocity = "TrapezoidalProfile: max_velocity must be positive";
    const std::string accel = "TrapezoidalProfile: max_acceleration must be positive";
    const std::string decel = "TrapezoidalProfile: max_deceleration must be >= 0";
    for (const Case& c :
         {Case{{0.0, 1.0, 1.0}, velocity}, Case{{-1.0, 1.0, 1.0}, velocity}, Case{{kNaN, 1.0, 1.0}, velocity},
          Case{{0.0, 0.0, -1.0}, velocity}, Case{{1.0, 0.0, 1.0}, accel}, Case{{1.0, kNaN, 1.0}, accel},
          Case{{1.0, -2.0, -1.0}, accel}, Case{{1.0, 1.0, -0.5}, decel}}) {
        // try/catch rather than EXPECT_THROW so that what() can be compared with the exact text.
        try {
            TrapezoidalProfile::calculate(0.1, {}, {1.0, 0.0}, c.limits);
            ADD_FAILURE() << "no throw for " << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

}  // namespace
