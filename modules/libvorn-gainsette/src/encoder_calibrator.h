#pragma once

#include "drive.h"
#include "odometry.h"
#include "tuning_records.h"

namespace libvorn::gainsette {

// Rescales every drive motor's encoder so that the wheel odometry's heading
// agrees with the IMU over a spin in place. The new scale lives only in the
// motor objects until the caller re-publishes the kinematics configuration.
class EncoderCalibrator {
public:
    // Keeps references only; both must outlive the calibrator.
    EncoderCalibrator(drive::Drive& drive, drive::IOdometry& odometry);

    EncoderCalResult calibrate(const EncoderCalConfig& cfg);

private:
    drive::Drive& drive;
    drive::IOdometry& odometry;
};

}  // namespace libvorn::gainsette
