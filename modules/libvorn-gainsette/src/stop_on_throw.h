#pragma once

#include <vector>

#include "drive.h"
#include "motor.h"

namespace libvorn::gainsette {

// Stops what an experiment commands when an exception leaves the scope that
// holds the guard, so a failing robot object does not leave the robot
// driving. A normal exit stops nothing. An exception from a stop is
// swallowed: the exception already on its way out is the one that matters.
class StopOnThrow {
public:
    // Hard-stops the drive.
    explicit StopOnThrow(drive::Drive& drive);
    // Stops every non-null motor, each on its own, even after another's stop threw.
    explicit StopOnThrow(std::vector<drive::IMotor*> motors);
    ~StopOnThrow();

    StopOnThrow(const StopOnThrow&) = delete;
    StopOnThrow& operator=(const StopOnThrow&) = delete;

private:
    drive::Drive* drive_ = nullptr;
    std::vector<drive::IMotor*> motors_;
    // Exceptions already unwinding when the guard was made do not count as this scope's.
    int unwindingAtEntry_;
};

}  // namespace libvorn::gainsette
