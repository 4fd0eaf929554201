#pragma once

// Configuration and result records of the tuning experiments. Plain values:
// every field has its default here, and nothing refers to live robot objects.
// Units: metres, radians, seconds; motor power in signed percent; motor speed
// in back-EMF units. Maps are std::map so results always iterate in ascending
// key order (ports numerically, names byte by byte).

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gains.h"

namespace libvorn::gainsette {

// ---- Drive characterization ----

struct AxisResult {
    double max_velocity = 0.0;  // m/s, or rad/s for the angular axis
    double acceleration = 0.0;  // over the 10 %..90 % rise
    double deceleration = 0.0;  // over the 90 %..10 % coast-down
};

struct CharacterizeConfig {
    int power_percent = 100;
    int trials = 3;  // the result is the median over successful trials
    double accel_timeout = 3.0;
    double decel_timeout = 3.0;
    int sample_hz = 500;
};

// ---- Step-response analysis and chassis velocity loop ----

// One recording; the three lists have one element per sample.
struct StepResponseData {
    std::vector<double> times;
    std::vector<double> commanded;
    std::vector<double> measured;
};

// First-order-plus-dead-time plant.
struct PlantParams {
    double Ks = 0.0;
    double Tu = 0.0;
    double Tg = 0.0;
    std::string method;
};

struct VelocityTuneResult {
    std::string axis;
    PlantParams plant;
    drive::PidGains pid;
    drive::Feedforward ff;
    double baseline_ise = 0.0;
    double tuned_ise = 0.0;  // 0 when no tuned step ran
    bool accepted = false;
};

struct VelocityTuneConfig {
    double step_duration_s = 2.0;
    double step_command_frac = 0.5;
    int sample_hz = 200;
    double chr_kp_scale = 0.3;
    double chr_ki_scale = 0.6;
    double chr_kd_scale = 0.15;
    double min_response_frac = 0.1;
    double low_dead_time_ratio = 0.05;
    double low_dead_time_gain_tol = 0.15;
};

// ---- Motion PID tuning ----

struct MotionTuneResult {
    std::string param_name;
    double initial_kp = 0.0;
    double initial_kd = 0.0;
    double final_kp = 0.0;
    double final_kd = 0.0;
    double initial_score = 0.0;
    double final_score = 0.0;
    int iterations = 0;
};

// The turn limits are the decimals as written (about 3 and 2 degrees), not
// conversions of whole degrees.
struct MotionTuneConfig {
    int sample_hz = 100;
    double settle_s = 0.5;
    int max_iterations = 6;
    double initial_delta_frac = 0.25;
    double min_delta = 0.01;
    double delta_shrink = 0.5;
    double linear_test_distance_m = 0.5;
    double turn_test_angle_deg = 90.0;
    double motion_timeout_s = 10.0;
    double min_timeout_s = 4.0;
    double stuck_timeout_s = 1.5;
    double stuck_linear_progress_m = 0.03;
    double stuck_angular_progress_deg = 8.0;
    double primary_speed_scale = 1.0;
    double min_linear_distance_m = 0.2;
    double max_linear_distance_m = 0.5;
    double score_settle_weight = 1.0;
    double score_overshoot_weight = 10.0;
    double score_error_weight = 5.0;
    double score_timeout_penalty = 50.0;
    double score_constraint_breach_base = 25.0;
    double linear_overshoot_soft_m = 0.01;
    double linear_final_error_soft_m = 0.01;
    double turn_overshoot_soft_rad = 0.05236;
    double turn_final_error_soft_rad = 0.03491;
    double score_linear_overshoot_breach_per_m = 2000.0;
    double score_linear_error_breach_per_m = 1000.0;
    double score_turn_overshoot_breach_per_rad = 400.0;
    double score_turn_error_breach_per_rad = 250.0;
};

// ---- Firmware velocity PID ----

// Python sees eight of these fields; raw_pwm_percent, coast_duration_s,
// plant_trials, validation_trials and min_ise_improvement_frac stay native.
struct FirmwarePidConfig {
    int raw_pwm_percent = 70;  // clamped to -100..100 before use; 0 ends the tuning
    double step_fraction = 0.5;
    double step_duration_s = 5.0;
    double coast_duration_s = 1.0;
    int sample_hz = 200;
    double chr_kp_scale = 0.6;
    double chr_ki_scale = 0.6;
    double chr_kd_scale = 0.3;
    double min_response_frac = 0.1;
    int plant_trials = 3;       // below 1 counts as 1
    int validation_trials = 3;  // below 1 counts as 1
    double min_ise_improvement_frac = 0.02;
    std::string csv_dir;  // empty writes no summary file
};

struct FirmwarePidResult {
    int motor_port = -1;  // -1 tells an unfilled result apart from port 0
    PlantParams plant;
    // The motor interface stores firmware gains in single precision.
    float kp = 0.0F;
    float ki = 0.0F;
    float kd = 0.0F;
    double baseline_ise = 0.0;
    double tuned_ise = 0.0;
    bool accepted = false;
};

// ---- Static friction ----

struct StaticFrictionConfig {
    int start_pct = 2;
    int max_pct = 50;
    int step_pct = 1;
    int dwell_ms = 50;
    int samples_per_step = 5;
    int motion_threshold = 3;
};

struct StaticFrictionResult {
    int motor_port = -1;
    int ks_positive_pct = 0;
    int ks_negative_pct = 0;  // as a positive percent
    int ks_avg_pct = 0;       // integer mean of the two
    bool measured = false;
};

// ---- Velocity low-pass filter ----

struct VelLpfConfig {
    double alpha_min = 0.05;
    double alpha_max = 0.95;
    double alpha_step = 0.05;
    double measure_duration_s = 1.0;
    int sample_hz = 200;
    double noise_weight = 1.0;
    double lag_weight = 0.5;
};

struct VelLpfResult {
    int motor_port = -1;
    double initial_alpha = 0.5;
    double tuned_alpha = 0.5;
    double min_score = 0.0;
    bool applied = false;
};

// ---- Tolerances ----

// The angle clamps are the decimals as written, not whole degrees.
struct ToleranceConfig {
    double margin_factor = 1.5;
    double min_distance_tolerance_m = 0.005;
    double max_distance_tolerance_m = 0.05;
    double min_angle_tolerance_rad = 0.017;
    double max_angle_tolerance_rad = 0.087;
};

struct ToleranceResult {
    double derived_distance_tolerance_m = 0.01;
    double derived_angle_tolerance_rad = 0.035;
    bool distance_updated = false;
    bool angle_updated = false;
};

// ---- Encoder calibration ----

struct EncoderCalConfig {
    double angular_velocity_rad_s = 1.0;
    // 4 x 3.14159265358979, deliberately a few ulps short of 4 pi.
    double total_angle_rad = 12.56637061435916;
    double settle_s = 0.5;
    int sample_hz = 100;
    double min_required_angle_rad = 3.14159;
};

struct EncoderCalResult {
    // By position in the drive's motor list; only the first four motors.
    std::array<double, 4> ticks_to_rad{};
    std::array<double, 4> scale_factors{};
    double imu_total_angle_rad = 0.0;
    double odom_total_angle_rad = 0.0;
    bool success = false;
    std::string failure_reason;  // empty on success
};

// ---- Whole pipeline ----

struct GainsetteConfig {
    bool tune_vel_lpf = true;
    bool tune_static_friction = true;
    bool tune_firmware_pid = false;
    bool tune_encoder_cal = true;
    bool tune_characterize = true;
    bool tune_velocity = true;
    bool tune_motion = true;
    bool tune_tolerances = true;
    VelLpfConfig vel_lpf_cfg;
    StaticFrictionConfig static_friction_cfg;
    FirmwarePidConfig firmware_pid_cfg;
    EncoderCalConfig encoder_cal_cfg;
    CharacterizeConfig characterize_cfg;
    VelocityTuneConfig velocity_cfg;
    MotionTuneConfig motion_cfg;  // also read by the tolerance phase
    ToleranceConfig tolerance_cfg;
    // Empty lists select the orchestrator's default axes and parameters.
    std::vector<std::string> characterize_axes;
    std::vector<std::string> velocity_axes;
    std::vector<std::string> motion_params;
    // An entry takes precedence over the characterization result.
    std::map<std::string, double> max_velocities;
    // Absent and empty both mean "no port filter"; entries restrict the
    // firmware PID phase to their ports.
    std::optional<std::map<int, int>> max_bemf_speeds;
};

struct GainsetteResult {
    std::map<int, VelLpfResult> vel_lpf;
    std::map<int, StaticFrictionResult> static_friction;
    std::map<int, FirmwarePidResult> firmware_pid;
    EncoderCalResult encoder_cal;
    std::map<std::string, AxisResult> characterize;
    std::map<std::string, VelocityTuneResult> velocity;
    std::map<std::string, MotionTuneResult> motion;
    ToleranceResult tolerances;
    bool vel_lpf_ran = false;
    bool static_friction_ran = false;
    bool firmware_pid_ran = false;  // at least one result, not merely started
    bool encoder_cal_ran = false;
    bool characterize_ran = false;
    bool velocity_ran = false;
    bool motion_ran = false;
    bool tolerances_ran = false;
};

}  // namespace libvorn::gainsette
