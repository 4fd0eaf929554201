#pragma once

#include <map>
#include <vector>

#include "motor.h"
#include "tuning_records.h"

namespace libvorn::gainsette {

// Static friction of each motor in both directions: the smallest open-loop
// power at which its back-EMF shows motion.
class StaticFrictionMeasurer {
public:
    // Copies the list; null entries are kept and skipped. The motors must outlive the measurer.
    explicit StaticFrictionMeasurer(std::vector<drive::IMotor*> motors);

    // Keyed by port; a later motor of the same port replaces an earlier one.
    std::map<int, StaticFrictionResult> measure(const StaticFrictionConfig& cfg);
    StaticFrictionResult measure_motor(drive::IMotor* motor, const StaticFrictionConfig& cfg);

private:
    // The power at which motion was seen, 0 when none up to the top of the ramp.
    int rampUntilMotion(drive::IMotor& motor, const StaticFrictionConfig& cfg, bool positive);

    std::vector<drive::IMotor*> motors_;
};

}  // namespace libvorn::gainsette
