/*
 * Pins the default value of every field of the tuning configuration and result records, and of the
 * pipeline config and result that nest them. Each record has an expectDefaults overload that lists
 * its scalar fields through FIELD and checks strings, arrays and containers separately. Nested
 * records reuse the overloads of their parts, so each default is stated in one place. The
 * remaining tests pin behaviour that equality alone would miss: the exact bits of one literal,
 * float versus double fields, map iteration order, and copying.
 */
#include "tuning_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace libvorn::gainsette;

// One row per scalar field: its name, its value, the value it must have.
struct Field {
    // Stringized member name, used only in failure messages.
    const char* name;
    // Every member is widened to double, so bools, ints and floats share one table.
    double actual;
    double expected;
};

// Compares the widened value, so a bool expects 0 or 1, and a float member matches only the exact
// double its value converts to.
#define FIELD(record, member, value) \
    { #member, static_cast < double>((record).member), (value) }

void expectFields(const char* record, const std::vector<Field>& fields) {
    // Exact equality; a failure prints as Record.member.
    for (const auto& f : fields) EXPECT_EQ(f.actual, f.expected) << record << "." << f.name;
}

void expectDefaults(const AxisResult& r) {
    expectFields("AxisResult",
                 {FIELD(r, max_velocity, 0.0), FIELD(r, acceleration, 0.0), FIELD(r, deceleration, 0.0)});
}

void expectDefaults(const CharacterizeConfig& c) {
    expectFields("CharacterizeConfig",
                 {FIELD(c, power_percent, 100), FIELD(c, trials, 3), FIELD(c, accel_timeout, 3.0),
                  FIELD(c, decel_timeout, 3.0), FIELD(c, sample_hz, 500)});
}

void expectDefaults(const PlantParams& p) {
    expectFields("PlantParams", {FIELD(p, Ks, 0.0), FIELD(p, Tu, 0.0), FIELD(p, Tg, 0.0)});
    // The method string defaults to empty.
    EXPECT_EQ(p.method, "");
}

void expectDefaults(const VelocityTuneResult& r) {
    EXPECT_EQ(r.axis, "");
    // The nested plant is checked with the PlantParams defaults above.
    expectDefaults(r.plant);
    // kV defaults to 1.0 while every other gain, kS included, starts at 0.
    expectFields("VelocityTuneResult",
                 {FIELD(r.pid, kp, 0.0), FIELD(r.pid, ki, 0.0), FIELD(r.pid, kd, 0.0), FIELD(r.ff, kS, 0.0),
                  FIELD(r.ff, kV, 1.0), FIELD(r.ff, kA, 0.0), FIELD(r, baseline_ise, 0.0),
                  FIELD(r, tuned_ise, 0.0), FIELD(r, accepted, 0)});
}

void expectDefaults(const VelocityTuneConfig& c) {
    // The defaults cover the step test and the CHR scale factors used for the velocity gains.
    expectFields("VelocityTuneConfig",
                 {FIELD(c, step_duration_s, 2.0), FIELD(c, step_command_frac, 0.5), FIELD(c, sample_hz, 200),
                  FIELD(c, chr_kp_scale, 0.3), FIELD(c, chr_ki_scale, 0.6), FIELD(c, chr_kd_scale, 0.15),
                  FIELD(c, min_response_frac, 0.1), FIELD(c, low_dead_time_ratio, 0.05),
                  FIELD(c, low_dead_time_gain_tol, 0.15)});
}

void expectDefaults(const MotionTuneResult& r) {
    EXPECT_EQ(r.param_name, "");
    // All fields are zero and the name is empty, which is why the tolerance test's scores helper
    // only sets the name and final score.
    expectFields("MotionTuneResult",
                 {FIELD(r, initial_kp, 0.0), FIELD(r, initial_kd, 0.0), FIELD(r, final_kp, 0.0),
                  FIELD(r, final_kd, 0.0), FIELD(r, initial_score, 0.0), FIELD(r, final_score, 0.0),
                  FIELD(r, iterations, 0)});
}

void expectDefaults(const MotionTuneConfig& c) {
    // The weights here feed the tolerance derivation: score_error_weight of 5.0 is the divisor in
    // the tolerance cases.
    expectFields("MotionTuneConfig", {FIELD(c, sample_hz, 100),
                                      FIELD(c, settle_s, 0.5),
                                      FIELD(c, max_iterations, 6),
                                      FIELD(c, initial_delta_frac, 0.25),
                                      FIELD(c, min_delta, 0.01),
                                      FIELD(c, delta_shrink, 0.5),
                                      FIELD(c, linear_test_distance_m, 0.5),
                                      FIELD(c, turn_test_angle_deg, 90.0),
                                      FIELD(c, motion_timeout_s, 10.0),
                                      FIELD(c, min_timeout_s, 4.0),
                                      FIELD(c, stuck_timeout_s, 1.5),
                                      FIELD(c, stuck_linear_progress_m, 0.03),
                                      FIELD(c, stuck_angular_progress_deg, 8.0),
                                      FIELD(c, primary_speed_scale, 1.0),
                                      FIELD(c, min_linear_distance_m, 0.2),
                                      FIELD(c, max_linear_distance_m, 0.5),
                                      FIELD(c, score_settle_weight, 1.0),
                                      FIELD(c, score_overshoot_weight, 10.0),
                                      FIELD(c, score_error_weight, 5.0),
                                      FIELD(c, score_timeout_penalty, 50.0),
                                      FIELD(c, score_constraint_breach_base, 25.0),
                                      FIELD(c, linear_overshoot_soft_m, 0.01),
                                      FIELD(c, linear_final_error_soft_m, 0.01),
                                      FIELD(c, turn_overshoot_soft_rad, 0.05236),
                                      FIELD(c, turn_final_error_soft_rad, 0.03491),
                                      FIELD(c, score_linear_overshoot_breach_per_m, 2000.0),
                                      FIELD(c, score_linear_error_breach_per_m, 1000.0),
                                      FIELD(c, score_turn_overshoot_breach_per_rad, 400.0),
                                      FIELD(c, score_turn_error_breach_per_rad, 250.0)});
}

void expectDefaults(const FirmwarePidConfig& c) {
    // The CHR scales differ from VelocityTuneConfig's: kp scale 0.6 here against 0.3 there, and kd
    // 0.3 against 0.15.
    expectFields("FirmwarePidConfig",
                 {FIELD(c, step_fraction, 0.5), FIELD(c, step_duration_s, 5.0), FIELD(c, sample_hz, 200),
                  FIELD(c, chr_kp_scale, 0.6), FIELD(c, chr_ki_scale, 0.6), FIELD(c, chr_kd_scale, 0.3),
                  FIELD(c, min_response_frac, 0.1),
                  // The fields Python never sees keep these unless native code sets them.
                  FIELD(c, raw_pwm_percent, 70), FIELD(c, coast_duration_s, 1.0), FIELD(c, plant_trials, 3),
                  FIELD(c, validation_trials, 3), FIELD(c, min_ise_improvement_frac, 0.02)});
    // An empty csv_dir is the default.
    EXPECT_EQ(c.csv_dir, "");
}

void expectDefaults(const FirmwarePidResult& r) {
    expectDefaults(r.plant);
    expectFields("FirmwarePidResult",
                 {FIELD(r, motor_port, -1), FIELD(r, kp, 0.0), FIELD(r, ki, 0.0), FIELD(r, kd, 0.0),
                  FIELD(r, baseline_ise, 0.0), FIELD(r, tuned_ise, 0.0), FIELD(r, accepted, 0)});
}

void expectDefaults(const StaticFrictionConfig& c) {
    // Percentages and counts are integers, widened for comparison.
    expectFields("StaticFrictionConfig",
                 {FIELD(c, start_pct, 2), FIELD(c, max_pct, 50), FIELD(c, step_pct, 1),
                  FIELD(c, dwell_ms, 50), FIELD(c, samples_per_step, 5), FIELD(c, motion_threshold, 3)});
}

void expectDefaults(const StaticFrictionResult& r) {
    // The measured flag starts false and all three ks values at 0.
    expectFields("StaticFrictionResult",
                 {FIELD(r, motor_port, -1), FIELD(r, ks_positive_pct, 0), FIELD(r, ks_negative_pct, 0),
                  FIELD(r, ks_avg_pct, 0), FIELD(r, measured, 0)});
}

void expectDefaults(const VelLpfConfig& c) {
    // The alpha search defaults span 0.05 to 0.95 in steps of 0.05.
    expectFields("VelLpfConfig",
                 {FIELD(c, alpha_min, 0.05), FIELD(c, alpha_max, 0.95), FIELD(c, alpha_step, 0.05),
                  FIELD(c, measure_duration_s, 1.0), FIELD(c, sample_hz, 200), FIELD(c, noise_weight, 1.0),
                  FIELD(c, lag_weight, 0.5)});
}

void expectDefaults(const VelLpfResult& r) {
    // Both alphas start at 0.5 and applied starts false.
    expectFields("VelLpfResult",
                 {FIELD(r, motor_port, -1), FIELD(r, initial_alpha, 0.5), FIELD(r, tuned_alpha, 0.5),
                  FIELD(r, min_score, 0.0), FIELD(r, applied, 0)});
}

void expectDefaults(const ToleranceConfig& c) {
    // These bounds are the ones the tolerance cases clamp against: [0.005, 0.05] m and [0.017,
    // 0.087] rad.
    expectFields("ToleranceConfig",
                 {FIELD(c, margin_factor, 1.5), FIELD(c, min_distance_tolerance_m, 0.005),
                  FIELD(c, max_distance_tolerance_m, 0.05), FIELD(c, min_angle_tolerance_rad, 0.017),
                  FIELD(c, max_angle_tolerance_rad, 0.087)});
}

void expectDefaults(const ToleranceResult& r) {
    // The result's own defaults (0.01 m, 0.035 rad) differ from the motion configuration's
    // starting angle of 0.02, which the derivation reports when it writes nothing.
    expectFields("ToleranceResult",
                 {FIELD(r, derived_distance_tolerance_m, 0.01), FIELD(r, derived_angle_tolerance_rad, 0.035),
                  FIELD(r, distance_updated, 0), FIELD(r, angle_updated, 0)});
}

void expectDefaults(const EncoderCalConfig& c) {
    // total_angle_rad is pinned more tightly by the bit-pattern test below.
    expectFields("EncoderCalConfig", {FIELD(c, angular_velocity_rad_s, 1.0),
                                      FIELD(c, total_angle_rad, 12.56637061435916), FIELD(c, settle_s, 0.5),
                                      FIELD(c, sample_hz, 100), FIELD(c, min_required_angle_rad, 3.14159)});
}

void expectDefaults(const EncoderCalResult& r) {
    // Only the first four entries of each array are checked.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.ticks_to_rad[i], 0.0) << i;
        EXPECT_EQ(r.scale_factors[i], 0.0) << i;
    }
    expectFields("EncoderCalResult", {FIELD(r, imu_total_angle_rad, 0.0), FIELD(r, odom_total_angle_rad, 0.0),
                                      FIELD(r, success, 0)});
    // The failure reason starts as an empty string.
    EXPECT_EQ(r.failure_reason, "");
}

TEST(TuningRecords, StandaloneRecordsStartWithTheirDefaults) {
    expectDefaults(AxisResult{});
    expectDefaults(CharacterizeConfig{});
    expectDefaults(VelocityTuneResult{});
    expectDefaults(VelocityTuneConfig{});
    expectDefaults(MotionTuneResult{});
    expectDefaults(MotionTuneConfig{});
    expectDefaults(FirmwarePidConfig{});
    expectDefaults(FirmwarePidResult{});
    expectDefaults(StaticFrictionConfig{});
    expectDefaults(StaticFrictionResult{});
    expectDefaults(VelLpfConfig{});
    expectDefaults(VelLpfResult{});
    expectDefaults(ToleranceConfig{});
    expectDefaults(ToleranceResult{});
    expectDefaults(EncoderCalConfig{});
    expectDefaults(EncoderCalResult{});
    // A default recording holds three empty series.
    const StepResponseData recording;
    EXPECT_TRUE(recording.times.empty() && recording.commanded.empty() && recording.measured.empty());
}

TEST(TuningRecords, PipelineConfigHoldsDefaultSubConfigsAndOnlyFirmwarePidOff) {
    const GainsetteConfig cfg;
    // Every phase is on by default except firmware PID, which is why tuneAllWithOnly must switch
    // off each other phase explicitly.
    expectFields("GainsetteConfig", {FIELD(cfg, tune_vel_lpf, 1), FIELD(cfg, tune_static_friction, 1),
                                     FIELD(cfg, tune_firmware_pid, 0), FIELD(cfg, tune_encoder_cal, 1),
                                     FIELD(cfg, tune_characterize, 1), FIELD(cfg, tune_velocity, 1),
                                     FIELD(cfg, tune_motion, 1), FIELD(cfg, tune_tolerances, 1)});
    // Each nested sub-config must equal its standalone defaults.
    expectDefaults(cfg.vel_lpf_cfg);
    expectDefaults(cfg.static_friction_cfg);
    expectDefaults(cfg.firmware_pid_cfg);
    expectDefaults(cfg.encoder_cal_cfg);
    expectDefaults(cfg.characterize_cfg);
    expectDefaults(cfg.velocity_cfg);
    expectDefaults(cfg.motion_cfg);
    expectDefaults(cfg.tolerance_cfg);
    EXPECT_TRUE(cfg.characterize_axes.empty() && cfg.velocity_axes.empty() && cfg.motion_params.empty());
    EXPECT_TRUE(cfg.max_velocities.empty());
    // No maximum BEMF speeds are set by default.
    EXPECT_FALSE(cfg.max_bemf_speeds.has_value());
}

TEST(TuningRecords, PipelineResultStartsEmptyWithDefaultTolerances) {
    const GainsetteResult result;
    // Every per-phase map starts empty; only encoder_cal and tolerances are single records.
    EXPECT_TRUE(result.vel_lpf.empty() && result.static_friction.empty() && result.firmware_pid.empty());
    EXPECT_TRUE(result.characterize.empty() && result.velocity.empty() && result.motion.empty());
    expectDefaults(result.encoder_cal);
    expectDefaults(result.tolerances);
    // No phase is marked as having run.
    expectFields("GainsetteResult", {FIELD(result, vel_lpf_ran, 0), FIELD(result, static_friction_ran, 0),
                                     FIELD(result, firmware_pid_ran, 0), FIELD(result, encoder_cal_ran, 0),
                                     FIELD(result, characterize_ran, 0), FIELD(result, velocity_ran, 0),
                                     FIELD(result, motion_ran, 0), FIELD(result, tolerances_ran, 0)});
}

TEST(TuningRecords, TotalSweepAngleIsTheWrittenDecimalNotFourPi) {
    // Reads the default through a temporary config.
    const double angle = EncoderCalConfig{}.total_angle_rad;
    std::uint64_t bits = 0;
    // Copies the double's bytes into an integer so the comparison is bit-exact, which
    // floating-point equality alone does not guarantee.
    std::memcpy(&bits, &angle, sizeof bits);
    EXPECT_EQ(bits, 0x402921FB54442D11U);
    // The default equals its written decimal literal, not the value computed as four times
    // acos(-1).
    EXPECT_NE(angle, 4.0 * std::acos(-1.0));
}

TEST(TuningRecords, FirmwareGainsAreSinglePrecisionAndIseFieldsDouble) {
    // The static_asserts fix the types at compile time, so the runtime checks below read float and
    // double behaviour rather than a conversion.
    static_assert(std::is_same_v<decltype(FirmwarePidResult::kp), float>);
    static_assert(std::is_same_v<decltype(FirmwarePidResult::ki), float>);
    static_assert(std::is_same_v<decltype(FirmwarePidResult::kd), float>);
    FirmwarePidResult r;
    r.kp = static_cast<float>(0.1);
    r.baseline_ise = 0.1;
    // 0.1 stored in a float and widened back reads 0.10000000149011612, while the double field
    // keeps 0.1 exactly.
    EXPECT_EQ(static_cast<double>(r.kp), 0.10000000149011612);
    EXPECT_EQ(r.baseline_ise, 0.1);
}

TEST(TuningRecords, ResultMapsIterateInAscendingKeyOrder) {
    GainsetteResult result;
    // operator[] creates each entry; insertion order 3, 0, 2, 1 must not affect iteration order.
    for (int port : {3, 0, 2, 1}) result.vel_lpf[port].motor_port = port;
    std::vector<int> ports;
    for (const auto& entry : result.vel_lpf) ports.push_back(entry.first);
    EXPECT_EQ(ports, (std::vector<int>{0, 1, 2, 3}));

    // Byte-wise: upper case before lower case, a prefix first, and bytes of
    // UTF-8 sequences (above 0x7f) after every ASCII letter.
    for (const char* axis : {"lateral", "\xc3\xa9t", "forward", "angular", "ang", "Zeta"}) {
        // Assigning default-constructed entries is enough; only the keys are compared.
        result.characterize[axis] = AxisResult{};
    }
    std::vector<std::string> axes;
    for (const auto& entry : result.characterize) axes.push_back(entry.first);
    // "ang" comes before "angular" because it is a prefix, and "Zeta" comes first because upper
    // case sorts before lower case.
    EXPECT_EQ(axes, (std::vector<std::string>{"Zeta", "ang", "angular", "forward", "lateral", "\xc3\xa9t"}));
}

TEST(TuningRecords, CopiesAreDeep) {
    GainsetteResult source;
    source.motion["distance"].param_name = "distance";
    source.encoder_cal.failure_reason = "insufficient rotation";
    // Copy construction, after which the copy's map entries, a new key and an appended string are
    // all changed.
    GainsetteResult copy = source;
    copy.motion["distance"].final_kp = 2.0;
    copy.motion["heading"] = MotionTuneResult{};
    copy.encoder_cal.failure_reason += "!";
    // The source keeps one motion entry, its zero kp and its original reason, so no storage is
    // shared between the copy and the source.
    EXPECT_EQ(source.motion.size(), 1U);
    EXPECT_EQ(source.motion.at("distance").final_kp, 0.0);
    EXPECT_EQ(source.encoder_cal.failure_reason, "insufficient rotation");
}

}  // namespace
