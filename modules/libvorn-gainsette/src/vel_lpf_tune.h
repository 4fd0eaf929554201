#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "motor.h"
#include "tuning_records.h"

namespace libvorn::gainsette {

// What one filter constant does to a recording of the resting motor.
struct AlphaStatistics {
    double variance = 0.0;       // of the filtered recording
    double change_spread = 0.0;  // standard deviation of its absolute sample-to-sample changes
};

// Chooses each motor's velocity low-pass constant from its back-EMF noise at
// rest and writes it into the motor's calibration.
class VelLpfTuner {
public:
    // Copies the list; null entries are kept and skipped. The motors must outlive the tuner.
    explicit VelLpfTuner(std::vector<drive::IMotor*> motors);

    // Keyed by port; a later motor of the same port replaces an earlier one.
    std::map<int, VelLpfResult> tune(const VelLpfConfig& cfg);
    VelLpfResult tune_motor(drive::IMotor* motor, const VelLpfConfig& cfg);

    // The recording replayed through the filter with constant `alpha`.
    static AlphaStatistics scoreAlpha(const std::vector<std::int32_t>& recording, double alpha);

private:
    std::vector<drive::IMotor*> motors_;
};

}  // namespace libvorn::gainsette
