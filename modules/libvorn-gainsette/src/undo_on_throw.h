#pragma once

#include <functional>
#include <vector>

#include "drive.h"
#include "motor.h"

namespace libvorn::gainsette {

// Undoes what an experiment left on the robot when an exception leaves the
// scope that holds the guard, so a failing robot object leaves the robot
// neither driving nor holding values that nobody validated. A normal exit
// undoes nothing. An exception from the undo is swallowed: the exception
// already on its way out is the one that matters.
class UndoOnThrow {
public:
    explicit UndoOnThrow(std::function<void()> undo);
    ~UndoOnThrow();

    UndoOnThrow(const UndoOnThrow&) = delete;
    UndoOnThrow& operator=(const UndoOnThrow&) = delete;

private:
    std::function<void()> undo_;
    // Exceptions already unwinding when the guard was made do not count as this scope's.
    int unwindingAtEntry_;
};

// Runs one step of an undo and swallows its exception, so that the steps
// after it still run.
template <typename Step>
void undoStep(Step&& step) noexcept {
    try {
        step();
    } catch (...) {
        // The exception already leaving the experiment is the one its caller hears of.
    }
}

// Stops what an experiment commands when an exception leaves its scope.
class StopOnThrow : public UndoOnThrow {
public:
    // Hard-stops the drive.
    explicit StopOnThrow(drive::Drive& drive);
    // Stops every non-null motor, each on its own, even after another's stop threw.
    explicit StopOnThrow(std::vector<drive::IMotor*> motors);
};

}  // namespace libvorn::gainsette
