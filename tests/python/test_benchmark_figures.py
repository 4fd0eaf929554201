"""The benchmarks measure what they say: the characterize sampler times a whole phase at its rate."""

import json
import pathlib
import subprocess

import pytest

import gainsette


def bench_program(name):
    """A benchmark program of the build tree that gainsette comes from; not every build has them."""
    program = pathlib.Path(gainsette.__file__).resolve().parent.parent / "bench" / name
    if not program.exists():
        pytest.skip(f"{name} is not built beside gainsette")
    return program


def test_the_characterize_sampler_takes_a_two_second_phase_at_500_hz():
    run = subprocess.run([bench_program("characterize_sampler_bench"), "--benchmark_format=json"],
                         capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stdout + run.stderr
    [figures] = json.loads(run.stdout)["benchmarks"]
    # 1000 periods of 2 ms; a loaded machine loses a few to late wake-ups.
    assert 900 <= figures["samples"] <= 1000
    assert figures["phase_wall_s"] == pytest.approx(2.0, abs=0.01)
