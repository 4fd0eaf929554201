// Cost of a world step with and without walls, and of a distance reading
// against the number of walls.
#include <benchmark/benchmark.h>

#include "sim_world.h"

namespace {

using libvorn::map::MapSegment;
using libvorn::map::WorldMap;
using libvorn::sim::Pose2D;
using libvorn::sim::RobotConfig;
using libvorn::sim::SimMotorMap;
using libvorn::sim::SimWorld;

// Walls of 2 cm thickness scattered away from the robot's path along y = 150.
WorldMap fieldWithWalls(int walls) {
    WorldMap field{1000.0f, 300.0f, {}};
    for (int i = 0; i < walls; ++i) {
        const float x = 20.0f * static_cast<float>(i);
        field.segments.push_back(MapSegment{libvorn::map::kWallSegment, x, 10.0f, x + 10.0f, 60.0f, 2.0f});
    }
    return field;
}

// A bounded trace keeps memory flat over millions of ticks.
SimWorld drivingWorld(const WorldMap& field) {
    SimWorld world;
    world.configure(RobotConfig{}, SimMotorMap{});
    world.setMap(field);
    world.setPose(Pose2D{100.0f, 150.0f, 0.0f});
    world.setTraceLimit(1024);
    return world;
}

// Full speed on the default motors is 0.9 m/s, so an 11 ms tick moves just under
// 1 cm; the robot turns back before it reaches either end of the field.
void runTicks(benchmark::State& state, SimWorld& world) {
    world.setMotorCommand(0, 100);
    world.setMotorCommand(1, 100);
    const float startX = world.pose().x;
    for (int i = 0; i < 100; ++i) {
        world.tick(0.01f);  // up to full speed
    }
    // A world that stands still skips the motion and collision work a tick is timed for.
    if (world.pose().x == startX) {
        state.SkipWithError("the robot did not move: the ticks do not move the world");
        return;
    }
    int direction = 100;
    for (auto _ : state) {
        world.tick(0.011f);
        const float x = world.pose().x;
        if ((direction > 0 && x > 800.0f) || (direction < 0 && x < 100.0f)) {
            direction = -direction;
            world.setMotorCommand(0, direction);
            world.setMotorCommand(1, direction);
        }
    }
}

void BM_TickNoWalls(benchmark::State& state) {
    SimWorld world = drivingWorld(WorldMap{});
    runTicks(state, world);
}
BENCHMARK(BM_TickNoWalls);

void BM_TickBoundaryWalls(benchmark::State& state) {
    SimWorld world = drivingWorld(fieldWithWalls(0));
    runTicks(state, world);
}
BENCHMARK(BM_TickBoundaryWalls);

void BM_TickFiftyWalls(benchmark::State& state) {
    SimWorld world = drivingWorld(fieldWithWalls(50));
    runTicks(state, world);
}
BENCHMARK(BM_TickFiftyWalls);

void BM_DistanceReading(benchmark::State& state) {
    SimWorld world = drivingWorld(fieldWithWalls(static_cast<int>(state.range(0))));
    world.attachDistanceSensor(0, 9.0f, 0.0f, 0.0f, 100.0f);
    if (!world.readAnalog(0)) {
        state.SkipWithError("no distance sensor answers on the port: no ray would be cast");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(world.readAnalog(0));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DistanceReading)->Arg(1)->Arg(10)->Arg(50)->Arg(200)->Complexity();

}  // namespace
