"""The demo's summary table: a motion row says "yes" only when the tuned motion settled cleanly."""

import importlib.util
import pathlib
from types import SimpleNamespace

import pytest

import gainsette

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
BREACH_BASE = gainsette.MotionTuneConfig().score_constraint_breach_base


def load_example(name):
    found = importlib.util.spec_from_file_location(name, EXAMPLES / f"{name}.py")
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


pipeline_summary = load_example("pipeline_summary")


def motion_only_result(initial_score, final_score):
    """A result in which only the distance motion ran."""
    motion = SimpleNamespace(initial_kp=3.0, final_kp=4.5, initial_kd=0.05, final_kd=0.05,
                             initial_score=initial_score, final_score=final_score, iterations=2)
    return SimpleNamespace(vel_lpf={}, static_friction={}, firmware_pid={}, encoder_cal_ran=False,
                           characterize={}, velocity={}, motion={"distance": motion}, tolerances_ran=False)


@pytest.mark.parametrize("initial, final, accepted", [
    (54.7, 1.4, "yes"),
    (54.7, BREACH_BASE - 0.01, "yes"),
    # Any breach, stall or timeout reaches the breach base, however much the search improved.
    (54.7, BREACH_BASE, "no"),
    (54.7, 28.9, "no"),
    (1.4, 1.5, "no"),
])
def test_a_motion_row_is_accepted_only_below_the_breach_base(initial, final, accepted):
    [row] = pipeline_summary.rows(motion_only_result(initial, final), {}, 0.0, [], BREACH_BASE)
    assert row[0] == "motion:distance"
    assert row[2] == accepted
