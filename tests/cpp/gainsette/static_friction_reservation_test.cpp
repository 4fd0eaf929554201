// How much memory a measurement asks for at once. The global allocation
// functions are replaced in this test program alone, to see the largest
// single request.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "recording_capacity.h"
#include "scripted_bemf_motor.h"
#include "simulated_clock.h"
#include "static_friction.h"

namespace {

bool watching = false;
std::size_t largestRequest = 0;
// Refused outright, so that a runaway request fails the test instead of the machine.
constexpr std::size_t kRefusedRequest = std::size_t{1} << 30;

}  // namespace

void* operator new(std::size_t size) {
    if (watching) {
        largestRequest = std::max(largestRequest, size);
        if (size >= kRefusedRequest) throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

// The memory comes from malloc in the operator new above, so free is its match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
#pragma GCC diagnostic pop

namespace libvorn::gainsette {
namespace {

struct RobotFault : std::runtime_error {
    RobotFault() : std::runtime_error("robot fault") {}
};

TEST(StaticFrictionReservation, AHugeReadingCountReservesNoMoreThanARecordingMayHold) {
    testing::SimulatedTime time;
    // Still at rest after a thousand readings, when the robot fails and ends the ramp.
    int reads = 0;
    testing::ScriptedBemfMotor motor(1, [&reads](std::int32_t) -> std::int32_t {
        if (++reads > 1000) throw RobotFault();
        return 0;
    });
    StaticFrictionConfig cfg;
    cfg.samples_per_step = INT_MAX;

    watching = true;
    EXPECT_THROW(StaticFrictionMeasurer({}).measure_motor(&motor, cfg), RobotFault);
    watching = false;

    EXPECT_LE(largestRequest, static_cast<std::size_t>(kMaxRecordingSamples) * sizeof(std::int64_t));
}

}  // namespace
}  // namespace libvorn::gainsette
