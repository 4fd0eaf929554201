"""Python call overhead of SimWorld.tick (run with the build's python/ on PYTHONPATH)."""

import timeit

import sim


def per_call_ns(world, statement, number=200_000):
    best = min(timeit.repeat(statement, globals={"w": world}, number=number, repeat=5))
    return best / number * 1e9


def main():
    bare = sim.SimWorld()
    bare.set_motor_command(0, 100)
    bare.set_motor_command(1, 100)
    print(f"SimWorld.tick, no walls:       {per_call_ns(bare, 'w.tick(0.01)'):7.1f} ns/call")
    walled = sim.SimWorld()
    walled.set_map(sim.WorldMap(1e6, 300))
    walled.set_pose(sim.Pose2D(100, 150, 0))
    walled.set_motor_command(0, 100)
    walled.set_motor_command(1, 100)
    print(f"SimWorld.tick, boundary walls: {per_call_ns(walled, 'w.tick(0.01)'):7.1f} ns/call")
    print(f"SimWorld.pose (for scale):     {per_call_ns(bare, 'w.pose'):7.1f} ns/call")


if __name__ == "__main__":
    main()
