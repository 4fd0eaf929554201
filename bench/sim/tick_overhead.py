"""Python call overhead of SimWorld.tick (run with the build's python/ on PYTHONPATH)."""

import math
import sys
import timeit

import sim


def per_call_ns(world, statement, number=200_000):
    best = min(timeit.repeat(statement, globals={"w": world}, number=number, repeat=5))
    return best / number * 1e9


def tick_ns(world, dt=0.01):
    """The time of one w.tick(dt); exits with an error when the ticks did not move the robot."""
    before = world.pose.x
    ns = per_call_ns(world, f"w.tick({dt})")
    if world.pose.x == before:
        sys.exit("SimWorld.tick: the robot did not move, so no tick did the work being timed")
    return ns


def circling(field, centre_x, centre_y):
    """A robot on `field` driving a circle of 30 cm radius round the centre (left 60 %, right 100 %)."""
    world = sim.SimWorld()
    world.set_map(field)
    world.set_pose(sim.Pose2D(centre_x, centre_y - 30, 0))
    world.set_motor_command(0, 60)
    world.set_motor_command(1, 100)
    return world


def arena(walls=24):
    """A 3 m square field with `walls` 2 cm thick walls on a ring 1 m round its centre, clear of the circle."""
    segments = []
    for i in range(walls):
        a = 2 * math.pi * i / walls
        c, s = math.cos(a), math.sin(a)
        segments.append(sim.MapSegment(1, 150 + 95 * c, 150 + 95 * s, 150 + 105 * c, 150 + 105 * s, 2))
    return sim.WorldMap(300, 300, segments)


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
    open_field = circling(sim.WorldMap(10000, 10000), 5000, 5000)
    print(f"SimWorld.tick(0.02), open field:   {tick_ns(open_field, 0.02):7.1f} ns/call")
    walled_arena = circling(arena(), 150, 150)
    print(f"SimWorld.tick(0.02), 24-wall arena: {tick_ns(walled_arena, 0.02):7.1f} ns/call")
    print(f"SimWorld.pose (for scale):     {per_call_ns(bare, 'w.pose'):7.1f} ns/call")


if __name__ == "__main__":
    main()
