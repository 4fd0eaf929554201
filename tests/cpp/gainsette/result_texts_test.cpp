/*
 * Pins the one-line text that resultText gives for each tuning result record. Reals are in printf
 * %g form with six significant digits, booleans are True or False, strings are in double quotes
 * without escaping and integers are written in full. The output is the same whatever the global
 * C++ locale is. Small builders fill the records that have many fields, and expectTexts compares
 * each produced text with its expected one.
 */
#include "result_texts.h"

#include <gtest/gtest.h>

#include <locale>
#include <string>
#include <vector>

namespace {

using namespace libvorn::gainsette;

struct TextCase {
    std::string actual;
    std::string expected;
};

// EXPECT rather than ASSERT, so every mismatch in a list is reported, not only the first.
void expectTexts(const std::vector<TextCase>& cases) {
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

AxisResult axis(double max_velocity, double acceleration, double deceleration) {
    AxisResult r;
    r.max_velocity = max_velocity;
    r.acceleration = acceleration;
    r.deceleration = deceleration;
    return r;
}

StaticFrictionResult staticFriction(int port, int positive, int negative, int average, bool measured) {
    StaticFrictionResult r;
    r.motor_port = port;
    r.ks_positive_pct = positive;
    r.ks_negative_pct = negative;
    r.ks_avg_pct = average;
    r.measured = measured;
    return r;
}

// Defaults show in the text: ports start at -1, the tolerances at 0.01 m and 0.035 rad, and the
// filter alpha at 0.5 both before and after. The encoder text carries no reason part.
TEST(ResultTexts, DefaultRecords) {
    expectTexts({
        {resultText(AxisResult{}), "AxisResult(max_velocity=0, acceleration=0, deceleration=0)"},
        {resultText(StepResponseData{}), "StepResponseData(n_samples=0)"},
        {resultText(PlantParams{}), "PlantParams(Ks=0, Tu=0, Tg=0, method=\"\")"},
        {resultText(VelocityTuneResult{}),
         "VelocityTuneResult(axis=\"\", accepted=False, kp=0, ki=0, kd=0, baseline_ise=0, tuned_ise=0)"},
        {resultText(MotionTuneResult{}),
         "MotionTuneResult(param=\"\", kp=0->0, kd=0->0, score=0->0, iters=0)"},
        {resultText(FirmwarePidResult{}),
         "FirmwarePidResult(port=-1, accepted=False, kp=0, ki=0, kd=0, baseline_ise=0, tuned_ise=0)"},
        {resultText(StaticFrictionResult{}),
         "StaticFrictionResult(port=-1, ks_pos=0%, ks_neg=0%, ks_avg=0%, measured=False)"},
        {resultText(VelLpfResult{}), "VelLpfResult(port=-1, alpha 0.5->0.5, score=0, applied=False)"},
        {resultText(ToleranceResult{}),
         "ToleranceResult(distance=0.01m, angle=0.035rad, updated=[dist=N, angle=N])"},
        {resultText(EncoderCalResult{}), "EncoderCalResult(success=False, imu=0rad, odom=0rad)"},
    });
}

// Six significant digits: 1234567 has exponent 6, not below the precision, so it prints
// 1.23457e+06, while 999999 stays fixed. 9999995 rounds up to 1.00000e+07 and its trailing zeros
// drop. 0.0001 (exponent -4) stays fixed but 0.00001 goes exponential, and -0.0 keeps its sign.
TEST(ResultTexts, RealsFollowPercentGWithSixDigits) {
    expectTexts({
        {resultText(axis(0.5, 100.0, -2.5)),
         "AxisResult(max_velocity=0.5, acceleration=100, deceleration=-2.5)"},
        {resultText(axis(1234567.0, 0.00001, 0.0001)),
         "AxisResult(max_velocity=1.23457e+06, acceleration=1e-05, deceleration=0.0001)"},
        {resultText(axis(999999.0, 9999995.0, -0.0)),
         "AxisResult(max_velocity=999999, acceleration=1e+07, deceleration=-0)"},
        {resultText(axis(1.23456789, 123456.7, 1e100)),
         "AxisResult(max_velocity=1.23457, acceleration=123457, deceleration=1e+100)"},
    });
}

TEST(ResultTexts, FilledRecords) {
    StepResponseData recording;
    recording.times = {0.0, 0.005, 0.01};
    recording.commanded = {1.0};  // the count follows the time stamps

    PlantParams plant;
    plant.Ks = 0.98;
    plant.Tu = 0.05;
    plant.Tg = 0.25;
    plant.method = "rise_time\"+x";  // written unescaped

    VelocityTuneResult velocity;
    velocity.axis = "vx";
    velocity.accepted = true;
    // The order is kp, ki, kd; tuned_ise is left at its default and prints 0.
    velocity.pid = {1.23456789, 0.5, 0.0};
    velocity.baseline_ise = 0.0123;

    MotionTuneResult motion;
    motion.param_name = "distance";
    motion.initial_kp = 2.0;
    motion.final_kp = 2.5;
    motion.initial_kd = 0.1;
    motion.final_kd = 0.125;
    motion.initial_score = 12.5;
    motion.final_score = 3.25;
    motion.iterations = 6;

    FirmwarePidResult firmware;
    firmware.motor_port = 2;
    firmware.accepted = true;
    firmware.kp = static_cast<float>(0.1);  // widened, the float still prints 0.1
    firmware.ki = static_cast<float>(0.02);
    // 1234567 is exact in a float and prints in exponent form, as a double of that value would.
    firmware.kd = static_cast<float>(1234567.0);
    // The exponent of %g has at least two digits, so 1e-7 prints 1e-07.
    firmware.baseline_ise = 1e-7;
    firmware.tuned_ise = 0.5;

    VelLpfResult lpf;
    lpf.motor_port = 3;
    lpf.initial_alpha = 0.5;
    lpf.tuned_alpha = 0.35;
    lpf.min_score = 0.0421;
    lpf.applied = true;

    ToleranceResult tolerance;
    tolerance.derived_distance_tolerance_m = 0.0075;
    tolerance.derived_angle_tolerance_rad = 0.052;
    tolerance.distance_updated = true;

    EncoderCalResult calibrated;
    calibrated.success = true;
    // Six significant digits cut this to 12.5664.
    calibrated.imu_total_angle_rad = 12.56637061435916;
    calibrated.odom_total_angle_rad = 12.1;
    EncoderCalResult failed;
    // Only this record sets a reason, and only its text shows a reason part; success stays false
    // by default.
    failed.failure_reason = "insufficient rotation";

    expectTexts({
        {resultText(recording), "StepResponseData(n_samples=3)"},
        {resultText(plant), "PlantParams(Ks=0.98, Tu=0.05, Tg=0.25, method=\"rise_time\"+x\")"},
        {resultText(velocity),
         "VelocityTuneResult(axis=\"vx\", accepted=True, kp=1.23457, ki=0.5, kd=0, baseline_ise=0.0123, "
         "tuned_ise=0)"},
        {resultText(motion),
         "MotionTuneResult(param=\"distance\", kp=2->2.5, kd=0.1->0.125, score=12.5->3.25, iters=6)"},
        {resultText(firmware),
         "FirmwarePidResult(port=2, accepted=True, kp=0.1, ki=0.02, kd=1.23457e+06, baseline_ise=1e-07, "
         "tuned_ise=0.5)"},
        {resultText(staticFriction(0, 7, 9, 8, true)),
         "StaticFrictionResult(port=0, ks_pos=7%, ks_neg=9%, ks_avg=8%, measured=True)"},
        {resultText(staticFriction(-2147483647 - 1, 2147483647, 0, -5, false)),
         "StaticFrictionResult(port=-2147483648, ks_pos=2147483647%, ks_neg=0%, ks_avg=-5%, measured=False)"},
        {resultText(lpf), "VelLpfResult(port=3, alpha 0.5->0.35, score=0.0421, applied=True)"},
        {resultText(tolerance),
         "ToleranceResult(distance=0.0075m, angle=0.052rad, updated=[dist=Y, angle=N])"},
        {resultText(calibrated), "EncoderCalResult(success=True, imu=12.5664rad, odom=12.1rad)"},
        {resultText(failed),
         "EncoderCalResult(success=False, imu=0rad, odom=0rad, reason=\"insufficient rotation\")"},
    });
}

// A decimal comma and digit grouping, as many installed locales have; built
// here so the test does not depend on which locales the machine carries.
struct CommaNumpunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // If resultText followed the global locale, grouping by threes with '.' as separator would
    // make 1234 print as 1.234, and the decimal point would become a comma.
    std::string do_grouping() const override { return "\3"; }
};

TEST(ResultTexts, IgnoreTheGlobalLocale) {
    // The locale takes ownership of the facet made with new, since a facet built with a zero
    // reference count is deleted along with its last locale.
    const std::locale comma(std::locale::classic(), new CommaNumpunct);
    const std::locale previous = std::locale::global(comma);
    const std::string texts =
        resultText(axis(0.5, 1234567.0, -2.5)) + resultText(staticFriction(1234, 0, 0, 0, true));
    // Restored before the check, so later tests run under the previous global locale even when
    // this one fails.
    std::locale::global(previous);
    EXPECT_EQ(texts,
              "AxisResult(max_velocity=0.5, acceleration=1.23457e+06, deceleration=-2.5)"
              "StaticFrictionResult(port=1234, ks_pos=0%, ks_neg=0%, ks_avg=0%, measured=True)");
}

}  // namespace
