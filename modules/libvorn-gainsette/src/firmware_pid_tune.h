#pragma once

// Tunes the firmware velocity PID of every motor at once: plant from
// raw-power steps, CHR gains, then closed-loop validation against the
// motor's previous gains.

#include <map>
#include <vector>

#include "motor.h"
#include "tuning_records.h"

namespace libvorn::gainsette {

class FirmwarePidTuner {
public:
    // Copies the list; entries may be null and are skipped. Owns no motor.
    explicit FirmwarePidTuner(std::vector<drive::IMotor*> motors);

    // A non-empty max_bemf_speeds limits the tuning to the ports it names;
    // its values are not read.
    std::map<int, FirmwarePidResult> tune(const std::map<int, int>& max_bemf_speeds,
                                          const FirmwarePidConfig& cfg);

    // Tunes one motor (null gives a default result); max_bemf_speed is not read.
    FirmwarePidResult tune_motor(drive::IMotor* motor, int max_bemf_speed, const FirmwarePidConfig& cfg);

private:
    std::vector<drive::IMotor*> motors_;
};

}  // namespace libvorn::gainsette
