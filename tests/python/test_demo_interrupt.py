"""Ctrl-C during the demo: it stops before the next phase with one line that names it, no traceback,
and the status a shell reports for a program that Ctrl-C ended."""

import os
import pathlib
import signal
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
STOPPED = "Stopped before static_friction; what the earlier phases wrote stays in the simulated robot."


def test_ctrl_c_in_the_first_phase_stops_the_demo_before_the_second_with_one_line():
    demo = subprocess.Popen([sys.executable, "-u", "examples/demo.py"], cwd=ROOT, env={**os.environ, "QUICK": "1"},
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        # The progress line of the first phase is printed as it starts, with Ctrl-C in force.
        printed = []
        while not printed or " vel_lpf " not in printed[-1]:
            line = demo.stdout.readline()
            assert line, "".join(printed) + demo.stderr.read()
            printed.append(line)
        demo.send_signal(signal.SIGINT)
        out, err = demo.communicate(timeout=60)
    finally:
        demo.kill()
        demo.wait()
    assert (demo.returncode, err) == (130, "")
    assert out.splitlines() == [STOPPED]
