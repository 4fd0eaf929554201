"""The README's Python example runs as it stands there, so the README cannot drift from the modules."""

import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
KEYS = ["encoder_cal", "characterize:angular", "velocity:wz", "motion:heading", "tolerances"]


def test_the_readme_example_runs_and_prints_every_phase_key():
    [example] = re.findall(r"^```python\n(.*?)^```$", (ROOT / "README.md").read_text(), re.S | re.M)
    # sys.executable is the venv's interpreter that runs this suite.
    done = subprocess.run([sys.executable, "-c", example], cwd=ROOT, capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr
    assert [line for line in done.stdout.splitlines() if line in KEYS] == KEYS
