#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "drive.h"
#include "odometry.h"
#include "tuning_records.h"
#include "unified_motion_pid_config.h"

namespace libvorn::gainsette {

// Called with the phase key before each phase (and each axis or parameter of
// the per-axis phases) of tune_all; throwing ends the pipeline.
using ConfirmCallback = std::function<void(const std::string&)>;

// Runs the tuning pipeline against one robot, or one phase of it. Every call
// builds its own tuners; accepted values go into the live objects at once.
// The three objects must outlive the Gainsetter.
class Gainsetter {
public:
    Gainsetter(drive::Drive& drive, drive::IOdometry& odometry,
               motion::UnifiedMotionPidConfig& motion_pid_config);

    // Replaces the callback held before; an empty one stops all confirm calls.
    // A replaced callback that is running lives until its call ends.
    void set_confirm_callback(ConfirmCallback callback);
    // The installed callback, null when there is none.
    std::shared_ptr<const ConfirmCallback> confirm_callback() const;

    // With the motion phase on, refuses a non-finite search setting of motion_cfg
    // with std::invalid_argument before any phase runs.
    GainsetteResult tune_all(const GainsetteConfig& cfg);

    std::map<int, VelLpfResult> run_vel_lpf(const VelLpfConfig& cfg);
    std::map<int, StaticFrictionResult> run_static_friction(const StaticFrictionConfig& cfg);
    // Absent and empty max_bemf_speeds behave the same.
    std::map<int, FirmwarePidResult> run_firmware_pid(
        const FirmwarePidConfig& cfg,
        const std::optional<std::map<int, int>>& max_bemf_speeds = std::nullopt);
    // Resets odometry after a successful calibration.
    EncoderCalResult run_encoder_calibration(const EncoderCalConfig& cfg);
    std::map<std::string, AxisResult> run_characterize(const std::vector<std::string>& axes,
                                                       const CharacterizeConfig& cfg);
    std::map<std::string, VelocityTuneResult> run_velocity(
        const std::vector<std::string>& axes, const std::map<std::string, double>& max_velocities,
        const VelocityTuneConfig& cfg);
    std::map<std::string, MotionTuneResult> run_motion(const std::vector<std::string>& params,
                                                       const MotionTuneConfig& cfg);
    ToleranceResult run_tolerances(const std::map<std::string, MotionTuneResult>& motion_results,
                                   const MotionTuneConfig& motion_cfg, const ToleranceConfig& cfg);

private:
    void confirm(const std::string& key) const;
    bool checkBemfResponsive();

    drive::Drive& drive_;
    drive::IOdometry& odometry_;
    motion::UnifiedMotionPidConfig& motion_pid_config_;
    // Swapped under the lock, called outside it: a callback may be replaced from
    // another thread, or from inside its own call, while tune_all runs.
    mutable std::mutex confirmMutex_;
    std::shared_ptr<const ConfirmCallback> confirm_;
};

}  // namespace libvorn::gainsette
