"""Python call overhead of SimWorld.tick (run with the build's python/ on PYTHONPATH)."""

import sys
import timeit

import sim


def per_call_ns(world, statement, number=200_000):
    best = min(timeit.repeat(statement, globals={"w": world}, number=number, repeat=5))
    return best / number * 1e9


def tick_ns(world):
    """The time of one w.tick(0.01); exits with an error when the ticks did not move the robot."""
    before = world.pose.x
    ns = per_call_ns(world, "w.tick(0.01)")
    if world.pose.x == before:
        sys.exit("SimWorld.tick: the robot did not move, so no tick did the work being timed")
    return ns


def main():
    bare = sim.SimWorld()
    bare.set_motor_command(0, 100)
    bare.set_motor_command(1, 100)
    print(f"SimWorld.tick, no walls:       {tick_ns(bare):7.1f} ns/call")
    walled = sim.SimWorld()
    walled.set_map(sim.WorldMap(1e6, 300))
    walled.set_pose(sim.Pose2D(100, 150, 0))
    walled.set_motor_command(0, 100)
    walled.set_motor_command(1, 100)
    print(f"SimWorld.tick, boundary walls: {tick_ns(walled):7.1f} ns/call")
    print(f"SimWorld.pose (for scale):     {per_call_ns(bare, 'w.pose'):7.1f} ns/call")


if __name__ == "__main__":
    main()
