/*
 * A guard that runs a stored undo callable only when a new exception unwinds its scope.
 * StopOnThrow builds that callable from a drive hard stop or from motor stops.
 */
#include "undo_on_throw.h"

#include <exception>
#include <utility>

namespace libvorn::gainsette {

UndoOnThrow::UndoOnThrow(std::function<void()> undo)
    : undo_(std::move(undo)), unwindingAtEntry_(std::uncaught_exceptions()) {}

UndoOnThrow::~UndoOnThrow() {
    if (std::uncaught_exceptions() <= unwindingAtEntry_) return;
    undoStep(undo_);
}

// The drive is captured by reference, so it must outlive the guard.
StopOnThrow::StopOnThrow(drive::Drive& drive) : UndoOnThrow([&drive] { drive.hardStop(); }) {}

StopOnThrow::StopOnThrow(std::vector<drive::IMotor*> motors)
    : UndoOnThrow([motors = std::move(motors)] {
          for (drive::IMotor* motor : motors) {
              if (motor != nullptr) undoStep([motor] { motor->stop(); });
          }
      }) {}

}  // namespace libvorn::gainsette
