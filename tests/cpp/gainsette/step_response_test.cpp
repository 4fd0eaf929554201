#include "step_response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace libvorn::gainsette {
namespace {

// A recording of response(t) under a constant command at the given times.
StepResponseData record(const std::vector<double>& times, double command,
                        const std::function<double(double)>& response) {
    StepResponseData data;
    for (double t : times) {
        data.times.push_back(t);
        data.commanded.push_back(command);
        data.measured.push_back(response(t));
    }
    return data;
}

std::vector<double> evenTimes(int n, double dt) {
    std::vector<double> times;
    for (int k = 0; k < n; ++k) times.push_back(k * dt);
    return times;
}

StepResponseData fromMeasured(const std::vector<double>& measured, double command, double dt = 0.01) {
    StepResponseData data;
    for (std::size_t k = 0; k < measured.size(); ++k) {
        data.times.push_back(static_cast<double>(k) * dt);
        data.commanded.push_back(command);
        data.measured.push_back(measured[k]);
    }
    return data;
}

// Gain ks, dead time tu, lag tg under a unit step.
std::function<double(double)> fopdt(double ks, double tu, double tg, double command) {
    return [=](double t) { return t < tu ? 0.0 : ks * command * (1.0 - std::exp(-(t - tu) / tg)); };
}

TEST(ComputeIse, TrapezoidalIntegralOfTheSquaredError) {
    EXPECT_EQ(computeIse({}), 0.0);
    EXPECT_EQ(computeIse(fromMeasured({0.4}, 1.0)), 0.0);
    // Constant error 0.5 over 2 s.
    EXPECT_NEAR(computeIse(record(evenTimes(201, 0.01), 1.0, [](double) { return 0.5; })), 0.25 * 2.0, 1e-12);
    // An error that jumps from 0 to 3 between samples 0.1 s apart counts half the interval.
    StepResponseData jump{{0.0, 0.1}, {1.0, 4.0}, {1.0, 1.0}};
    EXPECT_NEAR(computeIse(jump), 0.5 * 9.0 * 0.1, 1e-12);
    // Uneven steps weigh by their own width.
    StepResponseData uneven{{0.0, 0.1, 0.4}, {1.0, 1.0, 1.0}, {0.0, 1.0, 3.0}};
    EXPECT_NEAR(computeIse(uneven), 0.5 * 1.0 * 0.1 + 0.5 * 4.0 * 0.3, 1e-12);
}

TEST(MeanIse, MeanOverRecordings) {
    EXPECT_EQ(meanIse({}), 0.0);
    const StepResponseData a{{0.0, 1.0}, {1.0, 1.0}, {0.0, 0.0}};  // ISE 1
    const StepResponseData b{{0.0, 1.0}, {2.0, 2.0}, {0.0, 0.0}};  // ISE 4
    EXPECT_EQ(meanIse({a}), computeIse(a));
    EXPECT_DOUBLE_EQ(meanIse({a, b}), 2.5);
}

TEST(AverageResponses, ElementWiseMeanOverTheShortestRecording) {
    const StepResponseData five{{0, 1, 2, 3, 4}, {2, 2, 2, 2, 2}, {1, 2, 3, 4, 5}};
    const StepResponseData three{{0.5, 1.5, 2.5}, {4, 4, 4}, {3, 4, 5}};
    const StepResponseData mean = averageResponses({five, three});
    EXPECT_EQ(mean.times, (std::vector<double>{0.25, 1.25, 2.25}));
    EXPECT_EQ(mean.commanded, (std::vector<double>{3, 3, 3}));
    EXPECT_EQ(mean.measured, (std::vector<double>{2, 3, 4}));

    EXPECT_TRUE(averageResponses({}).times.empty());
    StepResponseData noMeasured = five;
    noMeasured.measured.clear();
    const StepResponseData empty = averageResponses({five, noMeasured});
    EXPECT_TRUE(empty.times.empty() && empty.commanded.empty() && empty.measured.empty());
}

TEST(TailMeanAbs, MeanMagnitudeOfTheLastFifth) {
    struct Case {
        std::vector<double> x;
        double expected;
    };
    for (const Case& c : {Case{{}, 0.0}, Case{{-3.0}, 3.0}, Case{{9, 9, 9, 9, -2}, 2.0},
                          Case{{9, 9, 9, 9, 9, 9, 9, 9, -1, 3}, 2.0},
                          // 0.8 x 7 = 5.6 truncates to 5: the last two samples.
                          Case{{9, 9, 9, 9, 9, 4, -6}, 5.0}}) {
        EXPECT_DOUBLE_EQ(tailMeanAbs(c.x), c.expected) << c.x.size();
    }
}

TEST(LocalQuadraticFit, ExactDerivativesOfAParabola) {
    const auto y = [](double t) { return 1.5 - 2.0 * t + 3.0 * t * t; };          // y' = -2 + 6t, y'' = 6
    const std::vector<double> times{0.0, 0.07, 0.1, 0.22, 0.25, 0.4, 0.41, 0.6};  // uneven
    std::vector<double> values;
    for (double t : times) values.push_back(y(t));

    for (int centre : {0, 3, 7}) {
        const QuadraticFit fit = localQuadraticFit(times, values, centre, 3);
        EXPECT_NEAR(fit.slope, -2.0 + 6.0 * times[centre], 1e-9) << centre;
        EXPECT_NEAR(fit.curvature, 6.0, 1e-9) << centre;
    }
}

TEST(LocalQuadraticFit, WindowIsClippedAtTheEnds) {
    // Samples 0..3 fit a parabola; sample 4 does not, so it must stay out
    // of the window of centre 0, half width 3.
    const std::vector<double> times{0, 1, 2, 3, 4};
    const std::vector<double> values{0, 1, 4, 9, 100};
    const QuadraticFit fit = localQuadraticFit(times, values, 0, 3);
    EXPECT_NEAR(fit.slope, 0.0, 1e-9);
    EXPECT_NEAR(fit.curvature, 2.0, 1e-9);

    // Two samples in the window, a degenerate time axis, a centre outside the data.
    const QuadraticFit two = localQuadraticFit({0, 1}, {0, 1}, 0, 3);
    const QuadraticFit same = localQuadraticFit({1, 1, 1}, {0, 1, 2}, 1, 1);
    for (const QuadraticFit& f :
         {two, same, localQuadraticFit(times, values, 5, 3), localQuadraticFit(times, values, -1, 3)}) {
        EXPECT_EQ(f.slope, 0.0);
        EXPECT_EQ(f.curvature, 0.0);
    }
}

TEST(IdentifyPlant, BothMethodsRecoverAnExactFirstOrderPlantWithDeadTime) {
    const double ks = 2.0, tu = 0.1, tg = 0.3, command = 1.5, dt = 0.005;
    const StepResponseData data = record(evenTimes(600, dt), command, fopdt(ks, tu, tg, command));

    const std::optional<PlantParams> inflection = identifyPlantInflection(data, command);
    ASSERT_TRUE(inflection.has_value());
    EXPECT_EQ(inflection->method, "inflection");
    EXPECT_NEAR(inflection->Ks, ks, 1e-3);
    // The seven-point fit rounds the kink at the dead time: both times come
    // out within the span of its window.
    EXPECT_NEAR(inflection->Tu, tu, 6 * dt);
    EXPECT_NEAR(inflection->Tg, tg, 6 * dt);

    // The rise-time method reads the 10 % and 63 % crossings of the same curve.
    const PlantParams rise = identifyPlantRiseTime(data, command);
    EXPECT_EQ(rise.method, "rise_time");
    EXPECT_NEAR(rise.Ks, ks, 1e-3);
    EXPECT_NEAR(rise.Tu, tu + tg * std::log(1.0 / 0.9), dt);
    EXPECT_NEAR(rise.Tg, tg * (std::log(1.0 / 0.37) - std::log(1.0 / 0.9)), dt);
}

TEST(IdentifyPlantInflection, NeedsNineSamplesAndTakesTheSteadyStateFromTheLastTenth) {
    EXPECT_FALSE(identifyPlantInflection(fromMeasured({0, 0, 0.1, 0.4, 0.8, 0.95, 1, 1}, 1.0), 1.0));
    // Nine samples: the steady state is the last sample alone.
    const StepResponseData nine = fromMeasured({0, 0, 0.1, 0.3, 0.7, 0.9, 1, 1, 4}, 2.0);
    const std::optional<PlantParams> plant = identifyPlantInflection(nine, 2.0);
    ASSERT_TRUE(plant.has_value());
    EXPECT_DOUBLE_EQ(plant->Ks, 2.0);
}

TEST(IdentifyPlantInflection, RefusesResponsesItCannotExplain) {
    const std::vector<double> times = evenTimes(300, 0.01);
    const auto firstOrder = [](double t) { return 1.0 - std::exp(-t / 0.4); };  // no curvature sign change
    EXPECT_FALSE(identifyPlantInflection(record(times, 1.0, firstOrder), 1.0));

    const StepResponseData sShape = record(times, 1.0, fopdt(1.0, 0.5, 0.4, 1.0));
    ASSERT_TRUE(identifyPlantInflection(sShape, 1.0));
    for (double command : {0.0, 1e-10, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(identifyPlantInflection(sShape, command)) << command;
    }
}

TEST(IdentifyPlantInflection, TangentBeforeTheFirstSampleFloorsTheDeadTime) {
    // Already at half its steady state when the recording starts.
    const auto logistic = [](double t) { return 1.0 / (1.0 + std::exp(-(t - 0.052) / 0.05)); };
    const std::optional<PlantParams> plant =
        identifyPlantInflection(record(evenTimes(100, 0.01), 1.0, logistic), 1.0);
    ASSERT_TRUE(plant.has_value());
    EXPECT_EQ(plant->Tu, 0.001);
    EXPECT_GT(plant->Tg, 0.1);
}

TEST(IdentifyPlantRiseTime, FloorsAndSigns) {
    struct Case {
        const char* name;
        StepResponseData data;
        double command;
        double ks, tu, tg;
    };
    const Case cases[] = {
        {"empty", {}, 1.0, 0.0, 0.01, 0.01},
        // Both thresholds 0: the first sample sets both times.
        {"zero steady state", fromMeasured(std::vector<double>(20, 0.0), 1.0), 1.0, 0.0, 0.01, 0.01},
        // 0 -> past 63 % in one sample at t = 0.05.
        {"jump", fromMeasured({0, 0, 0, 0, 0, 1, 1, 1, 1, 1}, 2.0), 2.0, 0.5, 0.05, 0.01},
        // A negative tail under a positive command: the thresholds work on magnitudes.
        {"negative", fromMeasured({0, 0, -0.2, -0.5, -0.7, -1, -1, -1, -1, -1}, 1.0), 1.0, -1.0, 0.02, 0.02},
        {"zero command", fromMeasured({0, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0.0), 0.0, 0.0, 0.01, 0.01},
    };
    for (const Case& c : cases) {
        const PlantParams plant = identifyPlantRiseTime(c.data, c.command);
        EXPECT_DOUBLE_EQ(plant.Ks, c.ks) << c.name;
        EXPECT_NEAR(plant.Tu, c.tu, 1e-12) << c.name;
        EXPECT_NEAR(plant.Tg, c.tg, 1e-12) << c.name;
        EXPECT_EQ(plant.method, "rise_time") << c.name;
    }
}

TEST(ChrGains, GainFormOfTheRuleAndItsRefusals) {
    const drive::PidGains g = chrGains({2.0, 0.1, 0.5, "inflection"}, 0.6, 0.6, 0.3);
    EXPECT_DOUBLE_EQ(g.kp, 1.5);
    EXPECT_DOUBLE_EQ(g.ki, 1.8);
    EXPECT_DOUBLE_EQ(g.kd, 0.075);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const PlantParams& p :
         {PlantParams{2.0, 0.0, 0.5, ""}, PlantParams{-2.0, 0.1, 0.5, ""}, PlantParams{2.0, 0.1, 0.0, ""},
          PlantParams{nan, 0.1, 0.5, ""}, PlantParams{2.0, 0.1, nan, ""}}) {
        const drive::PidGains zero = chrGains(p, 0.6, 0.6, 0.3);
        EXPECT_EQ(zero.kp, 0.0);
        EXPECT_EQ(zero.ki, 0.0);
        EXPECT_EQ(zero.kd, 0.0);
    }
    EXPECT_EQ(chrGains({2.0, 0.1, 0.5, ""}, -0.6, 0.6, 0.3).kp, 0.0);
    EXPECT_EQ(chrGains({2.0, 0.1, 0.5, ""}, nan, 0.6, 0.3).kd, 0.0);
}

}  // namespace
}  // namespace libvorn::gainsette
