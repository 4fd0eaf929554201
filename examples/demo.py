"""A simulated robot drives a sample scene: into a wall, then across a line to the border.

Run through `make demo`, or with the build's python/ folder on PYTHONPATH.
"""

import pathlib

import sim
import tavrik.map

SCENE = pathlib.Path(__file__).resolve().parent.parent / "scenes" / "line_loop.map"
TICK_S = 0.01
PRINT_EVERY = 20  # ticks

# (seconds, left %, right %, what the robot does)
SCRIPT = [
    (1.6, 50, 50, "drive toward the thick wall"),
    (0.6, 50, 50, "push against the wall"),
    (0.5, -30, 30, "turn left in place"),
    (1.6, 50, 50, "across the line, then along the border"),
]


def build_world():
    field = tavrik.map.load(SCENE)
    world = sim.SimWorld()
    world.configure(sim.RobotConfig(), sim.SimMotorMap())
    world.set_map(field)
    world.set_pose(sim.Pose2D(30, 90, 0))
    world.attach_line_sensor(0, 9, 3, name="line left")
    world.attach_line_sensor(1, 9, -3, name="line right")
    world.attach_distance_sensor(2, 9, 0, mount_angle_rad=0.0, max_range_cm=100.0, name="front")
    return field, world


def line_text(reading):
    return "black" if reading == 0 else "floor"


def main():
    field, world = build_world()
    walls = sum(1 for s in field.segments if s.kind == tavrik.map.WALL)
    lines = len(field.segments) - walls
    print(f"scene {SCENE.name}: {field.width_cm:.0f} x {field.height_cm:.0f} cm, {lines} lines, {walls} walls")
    print(f"{'t (s)':>6}  {'x (cm)':>7} {'y (cm)':>7} {'heading':>8}  {'line L':>6} {'line R':>6} {'front':>5}  phase")
    elapsed = 0.0
    for seconds, left, right, phase in SCRIPT:
        world.set_motor_command(0, left)
        world.set_motor_command(1, right)
        for step in range(round(seconds / TICK_S)):
            world.tick(TICK_S)
            elapsed += TICK_S
            if step % PRINT_EVERY == PRINT_EVERY - 1:
                p = world.pose
                print(
                    f"{elapsed:6.2f}  {p.x:7.2f} {p.y:7.2f} {p.theta_deg:7.1f}\u00b0  "
                    f"{line_text(world.read_analog(0)):>6} {line_text(world.read_analog(1)):>6} "
                    f"{world.read_analog(2):5d}  {phase}"
                )
    world.set_motor_command(0, 0)
    world.set_motor_command(1, 0)
    print(f"done: {len(world.trace)} poses in the trace, final {world.pose}")
    print("front reading: 275 = nothing within 100 cm, higher = closer (727 within 10 cm)")


if __name__ == "__main__":
    main()
