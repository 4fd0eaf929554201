#include "sample_statistics.h"

#include <gtest/gtest.h>

#include <vector>

namespace libvorn::gainsette {
namespace {

TEST(MedianOf, OddEvenAndEmpty) {
    struct Case {
        std::vector<double> values;
        double median;
    };
    const Case cases[] = {
        {{}, 0.0},
        {{4.0}, 4.0},
        {{1.2, 1.0, 1.1}, 1.1},  // unsorted input
        {{3.0, 1.0}, 2.0},       // even count: mean of the two middle values
        {{9.0, 1.0, 5.0, 2.0}, 3.5},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(medianOf(c.values), c.median);
}

TEST(LeastSquaresSlope, FitsALineAndRefusesNoSpread) {
    EXPECT_NEAR(leastSquaresSlope({0.0, 1.0, 2.0, 3.0}, {1.0, 3.1, 4.9, 7.0}), 1.98, 1e-12);
    EXPECT_DOUBLE_EQ(leastSquaresSlope({2.0, 2.0, 2.0}, {1.0, 2.0, 3.0}), 0.0);
    EXPECT_DOUBLE_EQ(leastSquaresSlope({}, {}), 0.0);
    // Negative slopes are not clamped.
    EXPECT_DOUBLE_EQ(leastSquaresSlope({0.0, 1.0, 2.0}, {4.0, 2.0, 0.0}), -2.0);
}

}  // namespace
}  // namespace libvorn::gainsette
