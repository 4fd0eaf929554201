#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "odometry_snapshot.h"
#include "platform_test_fixture.h"

namespace libvorn::sim {
namespace {

constexpr int kRounds = 2000;

map::WorldMap walledField() {
    map::WorldMap field;
    field.width_cm = 120.0f;
    field.height_cm = 120.0f;
    field.segments.push_back(map::MapSegment{0, 0.0f, 60.0f, 120.0f, 60.0f, 2.0f});
    return field;
}

using PlatformConcurrencyTest = PlatformTest;

// Drivers on several threads hit the platform at once, as the robot library's
// mock drivers do while the tuning module has released the interpreter lock.
// A lock-order fault would hang here; a world used while another thread
// replaces or detaches it would show under AddressSanitizer.
TEST_F(PlatformConcurrencyTest, OperationsFromManyThreadsStayConsistent) {
    platform.setTickClock({});
    platform.setAutoTickMaxStep(0.01f);
    std::atomic<bool> readingsInRange{true};
    std::atomic<bool> odometryFinite{true};

    const std::vector<std::function<void(int)>> workers = {
        [&](int i) {
            const MockMotorState state = motorStateForPercent(i % 201 - 100);
            platform.setMotor(static_cast<std::uint8_t>(i % 5), state.direction, state.duty);
        },
        [&](int i) {
            if (platform.getAnalog(static_cast<std::uint8_t>(i % 7)) > MockPlatform::kMaxAnalogReading) {
                readingsInRange = false;
            }
        },
        [&](int) {
            const OdometrySnapshot snapshot = readOdometrySnapshot(platform);
            const Pose2D odometry = platform.simOdometry();
            if (!std::isfinite(snapshot.x_m) || !std::isfinite(odometry.theta)) {
                odometryFinite = false;
            }
            platform.simPose();
        },
        [&](int i) {
            if (i % 50 == 49) {
                platform.detachSim();
            } else if (i % 10 == 0) {
                platform.configureSim(RobotConfig{}, SimMotorMap{}, walledField(),
                                      Pose2D{60.0f, 60.0f, 0.0f});
            } else {
                platform.tickSim(0.005f);
            }
        },
        // Sensors go onto whichever world the thread above has just attached.
        [&](int i) {
            platform.attachLineSensor(static_cast<std::uint8_t>(i % 6), 5.0f, 0.0f, "line");
            platform.attachDistanceSensor(static_cast<std::uint8_t>((i + 3) % 6), 0.0f, 0.0f, 0.3f, 80.0f,
                                          "range");
        },
        [&](int i) {
            platform.setAutoTick(i % 3 != 0);
            platform.setAutoTickMaxStep(0.005f + 0.001f * static_cast<float>(i % 5));
            platform.resetOdometryOrigin();
            platform.hasSim();
            platform.simYawRate();
            platform.motorSlot(static_cast<std::uint8_t>(i % 4));
        },
    };

    std::atomic<bool> go{false};
    // Every thread keeps going until all have done their rounds, so the fast
    // ones overlap the slow ones for the whole run.
    std::atomic<std::size_t> finished{0};
    std::vector<std::thread> threads;
    for (const auto& work : workers) {
        threads.emplace_back([&go, &finished, &work, count = workers.size()] {
            while (!go) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kRounds || finished < count; ++i) {
                work(i);
                if (i == kRounds - 1) {
                    ++finished;
                }
            }
        });
    }
    go = true;
    for (std::thread& thread : threads) {
        thread.join();
    }

    EXPECT_TRUE(readingsInRange);
    EXPECT_TRUE(odometryFinite);
    // Whatever the interleaving, the platform is still usable afterwards.
    platform.setAutoTick(false);
    configureOpenField();
    driveStraight(100);
    platform.tickSim(0.1f);
    EXPECT_NEAR(platform.simPose().x, kFullSpeedCmPerS * 0.1f, 1e-3f);
}

}  // namespace
}  // namespace libvorn::sim
