"""One short run of the platform storm: a deadlock between the platform, the motor link and the
interpreter lock, or a crash, fails it."""

import pathlib
import subprocess
import sys

STORM = pathlib.Path(__file__).resolve().parents[1] / "stress" / "platform_storm.py"


def test_the_platform_survives_a_storm_while_tuners_run():
    run = subprocess.run([sys.executable, str(STORM), "--seconds", "1", "--watchdog", "10"],
                         capture_output=True, text=True, timeout=14)
    assert run.returncode == 0, run.stdout + run.stderr
