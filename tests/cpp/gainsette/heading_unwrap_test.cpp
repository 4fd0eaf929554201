#include "heading_unwrap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace libvorn::gainsette {
namespace {

constexpr double kPi = 3.141592653589793;

TEST(HeadingUnwrap, CrossingTheSeamAddsTheShortWay) {
    // A raw step from 3.1 to -3.1 is about +0.083 rad, not -6.2.
    for (bool oneTurn : {true, false}) {
        HeadingUnwrap heading{3.1, 0.0};
        const double total = oneTurn ? heading.addOneTurnCorrected(-3.1) : heading.addShortestWay(-3.1);
        EXPECT_NEAR(total, 2.0 * kPi - 6.2, 1e-12) << oneTurn;
        EXPECT_DOUBLE_EQ(heading.previous, -3.1);
    }
}

TEST(HeadingUnwrap, ContinuousOverSeveralTurns) {
    HeadingUnwrap heading{0.0, 0.0};
    double truth = 0.0;
    for (int i = 0; i < 400; ++i) {
        truth += 0.1;
        heading.addOneTurnCorrected(std::remainder(truth, 2.0 * kPi));
    }
    EXPECT_NEAR(heading.accumulated, truth, 1e-9);
}

TEST(HeadingUnwrap, FollowNearestKeepsReadingsWithinHalfATurnExactly) {
    HeadingUnwrap heading{0.0, 0.0};
    // Readings that any added rounding would change, each within half a turn of the last.
    for (const double reading : {0.1234567890123, -1.9876543210987, 1.1, 3.1415926, 0.5}) {
        EXPECT_EQ(heading.followNearest(reading), reading);
    }
    EXPECT_TRUE(std::signbit(HeadingUnwrap{}.followNearest(-0.0)));
}

TEST(HeadingUnwrap, FollowNearestAddsWholeTurnsPastTheSeam) {
    HeadingUnwrap heading{0.0, 0.0};
    double truth = 0.0;
    for (int i = 0; i < 400; ++i) {
        truth -= 0.1;
        EXPECT_NEAR(heading.followNearest(std::remainder(truth, 2.0 * kPi)), truth, 1e-9) << i;
    }
    // A reading more than a turn away still comes out nearest to the last one.
    EXPECT_NEAR(heading.followNearest(heading.accumulated + 0.05 + 6.0 * kPi), truth + 0.05, 1e-9);

    // A broken reading passes through and leaves the reference where it was.
    const double before = heading.accumulated;
    EXPECT_TRUE(std::isnan(heading.followNearest(std::nan(""))));
    EXPECT_EQ(heading.followNearest(std::numeric_limits<double>::infinity()),
              std::numeric_limits<double>::infinity());
    EXPECT_EQ(heading.accumulated, before);
}

TEST(WrapToPi, TakesARemainderOfLargeSteps) {
    EXPECT_DOUBLE_EQ(wrapToPi(1.0), 1.0);
    EXPECT_DOUBLE_EQ(wrapToPi(kPi), kPi);
    EXPECT_DOUBLE_EQ(wrapToPi(-kPi), -kPi);
    EXPECT_NEAR(wrapToPi(7.0 * kPi + 0.5), -kPi + 0.5, 1e-9);
    EXPECT_NEAR(wrapToPi(-4.0 * kPi - 0.25), -0.25, 1e-9);
    // A step one correction cannot mend.
    EXPECT_NEAR(correctOneTurn(4.0 * kPi + 0.25), 2.0 * kPi + 0.25, 1e-9);

    // A huge step must not loop step by step: it returns at once and in range.
    const auto start = std::chrono::steady_clock::now();
    const double wrapped = wrapToPi(1e300);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_LE(std::fabs(wrapped), kPi);
    EXPECT_TRUE(std::isnan(wrapToPi(std::numeric_limits<double>::infinity())));
    EXPECT_TRUE(std::isnan(wrapToPi(std::nan(""))));
}

}  // namespace
}  // namespace libvorn::gainsette
