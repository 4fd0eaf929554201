/*
 * Tests conversion between a signed percent and MockMotorState's direction and duty, where duty is
 * four times the magnitude, and back again. Cases cover sign, zero, values over 100, the point
 * where the 32-bit duty saturates, and direction codes that are neither forward, reverse nor off.
 */
#include "mock_motor_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace libvorn::sim {
namespace {

constexpr std::uint32_t kMaxDuty = std::numeric_limits<std::uint32_t>::max();
constexpr std::int32_t kMinPercent = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMaxPercent = std::numeric_limits<std::int32_t>::max();

struct PercentCase {
    std::int32_t percent;
    std::uint8_t direction;
    std::uint32_t duty;
    std::int32_t percentBack;
};

TEST(MotorStateForPercent, DirectionDutyAndRoundTrip) {
    // Duty is 4 times the magnitude: 50 gives 200, 250 gives 1000. At 2^30 - 1 that is 4294967292;
    // from 2^30 the duty saturates at UINT32_MAX, which reads back as floor(4294967295 / 4) = 2^30
    // - 1.
    const PercentCase cases[] = {
        {50, MockMotorState::kForward, 200, 50},
        {-100, MockMotorState::kReverse, 400, -100},
        {0, MockMotorState::kOff, 0, 0},
        {250, MockMotorState::kForward, 1000, 250},
        // The largest magnitude whose duty still fits 32 bits.
        {(1 << 30) - 1, MockMotorState::kForward, 4294967292u, (1 << 30) - 1},
        // From 2^30 on the duty saturates instead of wrapping to a small value.
        {1 << 30, MockMotorState::kForward, kMaxDuty, (1 << 30) - 1},
        {kMaxPercent, MockMotorState::kForward, kMaxDuty, (1 << 30) - 1},
        {-(1 << 30), MockMotorState::kReverse, kMaxDuty, -((1 << 30) - 1)},
        {kMinPercent, MockMotorState::kReverse, kMaxDuty, -((1 << 30) - 1)},
    };
    for (const PercentCase& c : cases) {
        SCOPED_TRACE(c.percent);
        const MockMotorState state = motorStateForPercent(c.percent);
        EXPECT_EQ(state.direction, c.direction);
        EXPECT_EQ(state.duty, c.duty);
        EXPECT_EQ(percentOfMotorState(state), c.percentBack);
    }
}

// The percent is duty over 4 in integer division, so 402 gives 100, signed by direction; direction
// 3 or 255 reads as 0 whatever the duty.
TEST(PercentOfMotorState, IntegerQuarterPercentAndUnknownDirections) {
    const struct {
        std::uint8_t direction;
        std::uint32_t duty;
        std::int32_t percent;
    } cases[] = {
        {MockMotorState::kForward, 200, 50},
        {MockMotorState::kReverse, 200, -50},
        {MockMotorState::kForward, 402, 100},
        {MockMotorState::kForward, 800, 200},
        {MockMotorState::kOff, 200, 0},
        {3, 200, 0},
        {255, kMaxDuty, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.direction) << "/" << c.duty);
        EXPECT_EQ(percentOfMotorState(MockMotorState{c.direction, c.duty}), c.percent);
    }
}

}  // namespace
}  // namespace libvorn::sim
