#include "linear_motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "log_capture.h"
#include "motion_fixture.h"

namespace {

using libvorn::motion::LinearMotion;
using libvorn::motion::LinearMotionParams;
using LinearMotionTest = libvorn::testing::MotionTest;

LinearMotionParams params(int axis, double distance, bool distanceTarget = true) {
    return {axis, distance, 1.0, 0.0, distanceTarget};
}

TEST_F(LinearMotionTest, ReachesTheTargetAndHoldsTheHeadingAgainstDrift) {
    struct Case {
        int axis;
        double distance;
        double heading;
    };
    // The last case holds a heading just below pi while the drift pushes it across the seam.
    for (const Case& c : {Case{0, 0.5, 0.0}, Case{0, -0.3, 0.0}, Case{1, 0.3, 0.0}, Case{0, 0.5, 3.14}}) {
        SCOPED_TRACE(::testing::Message() << "axis " << c.axis << " distance " << c.distance);
        plant = {};
        plant.heading = c.heading;
        plant.yawDriftPerForward = 0.1;
        LinearMotion motion(context, {c.axis, c.distance, 1.0, c.heading, true});

        ASSERT_GT(runToFinish(motion), 0);

        const double forward = std::cos(c.heading) * plant.x + std::sin(c.heading) * plant.y;
        const double lateral = std::cos(c.heading) * plant.y - std::sin(c.heading) * plant.x;
        const double progress = c.axis == 0 ? forward : lateral;
        EXPECT_LE(std::abs(progress - c.distance), config.distance_tolerance);
        for (const auto& sample : motion.trace()) EXPECT_LT(std::abs(sample.heading_error), 0.03);
        // Negative distances carry their sign into the commands.
        const auto& mid = motion.trace()[motion.trace().size() / 2];
        EXPECT_GT((c.axis == 0 ? mid.cmd_vx : mid.cmd_vy) * c.distance, 0.0);
        EXPECT_EQ(plant.stops, 1);

        // Finished for good: every further step commands rest.
        const std::size_t samples = motion.trace().size();
        motion.update(kDt);
        EXPECT_TRUE(motion.isFinished());
        EXPECT_EQ(motion.trace().size(), samples);
        EXPECT_EQ(drive.desiredVelocity().vx, 0.0);
        EXPECT_EQ(drive.desiredVelocity().vy, 0.0);
    }
}

TEST_F(LinearMotionTest, TargetAlreadyReachedFinishesOnTheFirstStepWithoutSamples) {
    LinearMotion motion(context, params(0, 0.005));
    EXPECT_EQ(runToFinish(motion), 1);
    EXPECT_TRUE(motion.trace().empty());
    EXPECT_EQ(plant.stops, 1);
}

TEST_F(LinearMotionTest, WithoutDistanceTargetTheTraceStaysBounded) {
    LinearMotion motion(context, params(0, 0.2, false));
    for (int i = 0; i < 3000; ++i) motion.update(kDt);
    ASSERT_EQ(motion.trace().size(), 3000U);
    EXPECT_FALSE(motion.isFinished());
    const std::size_t capacity = motion.trace().capacity();

    // The 3001st append keeps the newest 1500 and adds one.
    motion.update(kDt);
    ASSERT_EQ(motion.trace().size(), 1501U);
    EXPECT_NEAR(motion.trace().front().elapsed, 1501 * kDt, 1e-9);
    EXPECT_NEAR(motion.trace().back().elapsed, 3001 * kDt, 1e-9);

    for (int i = 0; i < 6000; ++i) motion.update(kDt);
    EXPECT_LE(motion.trace().size(), 3000U);
    EXPECT_EQ(motion.trace().capacity(), capacity);
}

TEST_F(LinearMotionTest, SpeedScaleIsClampedIntoItsRange) {
    struct Case {
        double scale;
        double fraction;
    };
    for (const Case& c : {Case{0.0, 0.01}, Case{-1.0, 0.01}, Case{0.5, 0.5}, Case{5.0, 1.0}}) {
        LinearMotion forward(context, {0, 1.0, c.scale, 0.0, true});
        LinearMotion lateral(context, {1, 1.0, c.scale, 0.0, true});
        EXPECT_DOUBLE_EQ(forward.maxSpeed(), c.fraction * config.distance_limits.max_velocity);
        EXPECT_DOUBLE_EQ(lateral.maxSpeed(), c.fraction * config.lateral_limits.max_velocity);
    }
}

TEST_F(LinearMotionTest, InvalidLimitsThrowFromTheFirstCommandingStep) {
    config.distance_limits.max_velocity = 0.0;
    LinearMotion motion(context, params(0, 0.5));
    EXPECT_THROW(motion.update(kDt), std::invalid_argument);
}

// Wheels that can barely move keep every step saturated while the heading
// error stays large: the main scale decays to its floor, then the heading scale.
TEST_F(LinearMotionTest, SaturationOffHeadingLowersTheScalesAndGoodStepsRecover) {
    plant.wheelLimit = 1e-3;
    LinearMotion motion(context, {0, 0.5, 1.0, 0.3, true});
    for (int i = 0; i < 15; ++i) motion.update(kDt);

    const auto& trace = motion.trace();
    ASSERT_EQ(trace.size(), 15U);
    for (std::size_t i = 0; i < trace.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(trace[i].saturated);
        ASSERT_GT(std::abs(trace[i].heading_error), config.saturation_heading_error);
        const double decays = static_cast<double>(std::min<std::size_t>(i, 12));
        const double speed = std::max(std::pow(0.9, decays), config.speed_scale_min);
        EXPECT_NEAR(trace[i].speed_scale, speed, 1e-12);
        // 0.9^11 is still above the 0.3 floor; 0.9^12 is cut to it at step 12.
        const double heading = i <= 12 ? 1.0 : std::pow(0.9, static_cast<double>(i - 12));
        EXPECT_NEAR(trace[i].heading_scale, heading, 1e-12);
    }

    // Turned onto the target by hand and free wheels: after recovery_cycles good
    // steps both scales rise every step.
    plant.wheelLimit = std::numeric_limits<double>::infinity();
    plant.heading = 0.3;
    const double speed = motion.speedScale();
    const double heading = motion.headingScale();
    for (int i = 0; i < 15; ++i) motion.update(kDt);
    for (int j = 0; j < 15; ++j) {
        SCOPED_TRACE(j);
        const auto& sample = trace[15 + static_cast<std::size_t>(j)];
        ASSERT_FALSE(sample.saturated);
        const double rise = std::max(0, j - (config.recovery_cycles - 1));
        EXPECT_NEAR(sample.speed_scale, speed + config.speed_scale_recovery * rise, 1e-12);
        EXPECT_NEAR(sample.heading_scale, heading + config.heading_scale_recovery * rise, 1e-12);
    }
}

TEST_F(LinearMotionTest, HeadingErrorAtTheThresholdKeepsTheScales) {
    struct Case {
        double threshold;
        double secondScale;
    };
    for (const Case& c : {Case{0.05, 1.0}, Case{0.0499, 0.9}}) {
        plant = {};
        plant.wheelLimit = 1e-9;
        config.saturation_heading_error = c.threshold;
        LinearMotion motion(context, {0, 0.5, 1.0, 0.05, true});
        motion.update(kDt);
        motion.update(kDt);
        ASSERT_TRUE(motion.trace()[0].saturated);
        EXPECT_DOUBLE_EQ(motion.trace()[1].speed_scale, c.secondScale) << c.threshold;
    }
}

class LinearMotionLogTest : public LinearMotionTest {
protected:
    libvorn::testing::LogCapture logs_;
};

TEST_F(LinearMotionLogTest, InvalidStepWarnsAndChangesNothing) {
    LinearMotion motion(context, params(0, 0.5));
    motion.update(-0.01);
    motion.update(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(logs_.records(),
              (std::vector<std::string>{
                  "warning|LinearMotion::update called with invalid dt=-0.010000s (must be > 0)",
                  "warning|LinearMotion::update called with invalid dt=nans (must be > 0)"}));
    EXPECT_TRUE(motion.trace().empty());
    EXPECT_EQ(odometry.updates, 0);
}

// The warning is keyed on its own source file, for the filter and for the record.
TEST_F(LinearMotionLogTest, WarningBelongsToTheLinearMotionSourceFile) {
    namespace ctl = libvorn::logging::control;
    ctl::setDefaultLevel(libvorn::logging::kOff);
    ctl::setFileLevel("linear_motion.cpp", libvorn::logging::kWarn);
    LinearMotion motion(context, params(0, 0.5));
    motion.update(0.0);
    ASSERT_EQ(logs_.files().size(), 1U);
    const std::string& file = logs_.files()[0];
    EXPECT_EQ(file.substr(file.find_last_of('/') + 1), "linear_motion.cpp");

    ctl::setFileLevel("linear_motion.cpp", libvorn::logging::kError);
    motion.update(0.0);
    EXPECT_EQ(logs_.records().size(), 1U);
}

TEST_F(LinearMotionLogTest, TurnMotionRefusesAnInvalidStepSilently) {
    libvorn::motion::TurnMotion motion(context, {0.5, 1.0, 0.0, true});
    motion.update(0.0);
    motion.update(-1.0);
    EXPECT_TRUE(logs_.records().empty());
}

// One bad odometry reading is refused for its step with a warning, so the
// velocity filter and the controllers stay clean and the motion still finishes.
// A bad reading at the start is replaced by the first good one.
TEST_F(LinearMotionLogTest, ANonFiniteReadingIsRefusedForItsStep) {
    struct Case {
        bool badX;
        int badUpdate;  // 0: the start pose
    };
    for (const Case& c : {Case{true, 5}, Case{false, 5}, Case{true, 0}, Case{false, 0}}) {
        SCOPED_TRACE(::testing::Message() << (c.badX ? "x" : "heading") << " after update " << c.badUpdate);
        plant = {};
        logs_.clear();
        libvorn::testing::OneBadReading glitchy(plant);
        glitchy.badX = c.badX;
        glitchy.badUpdate = c.badUpdate;
        LinearMotion motion({drive, glitchy, config}, params(0, 0.5));

        const int steps = runToFinish(motion);

        ASSERT_GT(steps, 0);
        EXPECT_NEAR(plant.x, 0.5, config.distance_tolerance + 1e-3);
        const int refused = c.badUpdate > 0 ? 1 : 0;
        // No sample for a refused step nor for the finishing one.
        EXPECT_EQ(motion.trace().size(), static_cast<std::size_t>(steps - 1 - refused));
        for (const auto& sample : motion.trace()) {
            ASSERT_TRUE(std::isfinite(sample.cmd_vx) && std::isfinite(sample.cmd_wz) &&
                        std::isfinite(sample.velocity));
        }
        ASSERT_EQ(logs_.records().size(), static_cast<std::size_t>(refused));
        if (refused == 1) {
            EXPECT_EQ(logs_.records()[0].rfind(
                          "warning|LinearMotion::update refused a non-finite odometry reading (", 0),
                      0U)
                << logs_.records()[0];
        }
    }
}

// The first update starts the motion even when its step is refused, so the
// start pose is the one of that call.
TEST_F(LinearMotionTest, FirstUpdateStartsTheMotionBeforeCheckingTheStep) {
    LinearMotion motion(context, params(0, 0.5));
    motion.update(0.0);
    plant.x = 0.2;
    motion.update(kDt);
    ASSERT_EQ(motion.trace().size(), 1U);
    EXPECT_NEAR(motion.trace()[0].progress, 0.2, 1e-6);
    EXPECT_NEAR(motion.trace()[0].elapsed, kDt, 1e-15);
}

TEST_F(LinearMotionTest, ProgressIsMeasuredInTheStartFrame) {
    plant.heading = 3.14159265358979323846 / 2.0;
    plant.x = 1.0;
    LinearMotion motion(context, {0, 0.5, 1.0, plant.heading, true});
    motion.start();
    plant.y = 0.1;   // forward, as the chassis faces +y
    plant.x = 0.95;  // 5 cm to its right
    motion.update(kDt);
    EXPECT_NEAR(motion.trace()[0].progress, 0.1, 1e-6);
    EXPECT_NEAR(motion.trace()[0].cross_track, 0.05, 1e-6);
}

}  // namespace
