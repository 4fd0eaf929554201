"""The Python example of scenes/README.md runs as it stands there, from the project's root, and prints
the readings shown beside it, and the calls the README writes out name the parameters the bindings
take, so the sensor description cannot drift from the simulator."""

import pathlib
import re
import subprocess
import sys

import sim

ROOT = pathlib.Path(__file__).resolve().parents[2]


def test_the_sensor_example_prints_the_readings_the_readme_shows():
    text = (ROOT / "scenes" / "README.md").read_text()
    [(example, shown)] = re.findall(r"^```python\n(.*?)^```\n\nIt prints:\n\n```\n(.*?)^```$", text, re.S | re.M)
    done = subprocess.run([sys.executable, "-c", example], cwd=ROOT, capture_output=True, text=True, timeout=60)
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout == shown
    # What the run shows: the line sensor starts over the loop's line, the wall nears and is reached.
    readings = [(int(line), int(distance)) for line, distance in re.findall(r"line +(\d+) +distance +(\d+)", shown)]
    lines, distances = zip(*readings)
    assert (lines[0], set(lines[1:])) == (0, {1023})
    assert (distances[0], max(distances), distances[-1]) == (188, 727, 0)
    assert shown.endswith("port 2: None\n")


def test_the_calls_the_readme_writes_out_name_the_parameters_the_bindings_take():
    text = (ROOT / "scenes" / "README.md").read_text()
    calls = re.findall(r"`(world|sim\.mock)\.(\w+)\(([^)`]*)\)`", text)
    assert calls
    for owner, name, written in calls:
        function = getattr(sim.SimWorld if owner == "world" else sim.mock, name)
        signature = function.__doc__.splitlines()[0]
        taken = [p for p in re.findall(r"[(,] ?(\w+):", signature) if p != "self"]
        assert [arg.split("=")[0].strip() for arg in written.split(",") if arg.strip()] == taken, signature
