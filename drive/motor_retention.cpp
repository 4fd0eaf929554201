#include "motor_retention.h"

#include <utility>

namespace libvorn::drive {

namespace {

// Per thread: an operation gets its motors on the thread that runs it.
thread_local MotorRetentionScope* openScope = nullptr;

}  // namespace

MotorRetentionScope::MotorRetentionScope() : outermost_(openScope == nullptr) {
    if (outermost_) openScope = this;
}

// Closed before the keepers go: one whose release asks for motors again
// must not add to the list being destroyed.
MotorRetentionScope::~MotorRetentionScope() {
    if (outermost_) openScope = nullptr;
}

void MotorRetentionScope::retain(std::shared_ptr<const void> keeper) {
    if (openScope != nullptr) openScope->retained_.push_back(std::move(keeper));
}

}  // namespace libvorn::drive
