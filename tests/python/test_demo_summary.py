"""The demo's summary table: its rows in the order the phases ran, each figure with its unit and
qualifier, a motion row that says "yes" only when the tuned motion settled cleanly, and the notes
under it on what its columns say."""

import importlib.util
import pathlib
from types import SimpleNamespace

import pytest

import gainsette
import libvorn_mock  # noqa: F401  (registers the gain records a velocity result holds)

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
BREACH_BASE = gainsette.MotionTuneConfig().score_constraint_breach_base


def load_example(name):
    found = importlib.util.spec_from_file_location(name, EXAMPLES / f"{name}.py")
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


pipeline_plan = load_example("pipeline_plan")
pipeline_summary = load_example("pipeline_summary")

DEFAULT_KEYS = pipeline_plan.phase_keys(gainsette.GainsetteConfig(), True)
TRUTH = {"max_velocity": {"forward": 0.87, "lateral": 0.62, "angular": 4.25}, "ticks_to_rad": 0.001,
         "breakaway_percent": 3}


def result(**phases):
    """A tune_all result in which only the given phases left results."""
    nothing = dict(vel_lpf={}, static_friction={}, firmware_pid={}, encoder_cal_ran=False, characterize={},
                   velocity={}, motion={}, tolerances_ran=False)
    return SimpleNamespace(**{**nothing, **phases})


def rows(found, keys=DEFAULT_KEYS, calibrated=None):
    return list(pipeline_summary.rows(found, keys, TRUTH, 0.0011, calibrated or {}, BREACH_BASE))


def motion_only_result(initial_score, final_score):
    """A result in which only the distance motion ran."""
    motion = SimpleNamespace(initial_kp=3.0, final_kp=4.5, initial_kd=0.05, final_kd=0.05,
                             initial_score=initial_score, final_score=final_score, iterations=2)
    return result(motion={"distance": motion})


@pytest.mark.parametrize("initial, final, accepted", [
    (54.7, 1.4, "yes"),
    (54.7, BREACH_BASE - 0.01, "yes"),
    # Any breach, stall or timeout reaches the breach base, however much the search improved.
    (54.7, BREACH_BASE, "no"),
    (54.7, 28.9, "no"),
    (1.4, 1.5, "no"),
])
def test_a_motion_row_is_accepted_only_below_the_breach_base(initial, final, accepted):
    [row] = rows(motion_only_result(initial, final))
    assert row[0] == "motion:distance"
    assert row[2] == accepted


@pytest.mark.parametrize("axis, measured, text, truth", [
    ("forward", (0.86, 3.07, 3.36), "max 0.8600 m/s (-1.15 %), accel 3.07 m/s², decel 3.36 m/s²",
     "max 0.8700 m/s"),
    ("lateral", (0.63, 2.5, 2.75), "max 0.6300 m/s (+1.61 %), accel 2.5 m/s², decel 2.75 m/s²",
     "max 0.6200 m/s"),
    ("angular", (4.2, 12.3, 14.6), "max 4.2000 rad/s (-1.18 %), accel 12.3 rad/s², decel 14.6 rad/s²",
     "max 4.2500 rad/s"),
])
def test_a_characterization_row_qualifies_the_max_velocity_and_gives_every_figure_its_unit(
        axis, measured, text, truth):
    velocity, acceleration, deceleration = measured
    found = SimpleNamespace(max_velocity=velocity, acceleration=acceleration, deceleration=deceleration)
    [row] = rows(result(characterize={axis: found}))
    assert row == (f"characterize:{axis}", text, "yes", truth)


@pytest.mark.parametrize("success, reason, text", [
    (True, "", "ticks_to_rad 0.0011 → port 0: 0.001, port 1: 0.00102, port 3: 0.00099 (worst +2.00 %)"),
    (False, "insufficient rotation",
     "ticks_to_rad 0.0011 → port 0: 0.001, port 1: 0.00102, port 3: 0.00099 (insufficient rotation)"),
])
def test_the_encoder_row_names_the_port_of_each_calibrated_value(success, reason, text):
    calibration = SimpleNamespace(success=success, failure_reason=reason)
    found = result(encoder_cal_ran=True, encoder_cal=calibration)
    [row] = rows(found, calibrated={0: 0.001, 1: 0.00102, 3: 0.00099})
    assert row == ("encoder_cal", text, "yes" if success else "no", "ticks_to_rad 0.001")


def every_phase_result():
    """A result of every default phase, its maps sorted by name as tune_all returns them."""
    def by_name(names, record):
        return {name: record() for name in sorted(names)}
    return result(vel_lpf={0: gainsette.VelLpfResult()}, static_friction={0: gainsette.StaticFrictionResult()},
                  encoder_cal_ran=True, encoder_cal=gainsette.EncoderCalResult(),
                  characterize=by_name(["forward", "lateral", "angular"], gainsette.AxisResult),
                  velocity=by_name(["vx", "vy", "wz"], gainsette.VelocityTuneResult),
                  motion=by_name(["distance", "lateral", "heading"], gainsette.MotionTuneResult),
                  tolerances_ran=True, tolerances=gainsette.ToleranceResult())


@pytest.mark.parametrize("characterize_axes, velocity_axes, motion_params, ran", [
    # The orchestrator's default lists.
    ([], [], [], ["characterize:forward", "characterize:lateral", "characterize:angular",
                  "velocity:vx", "velocity:vy", "velocity:wz",
                  "motion:distance", "motion:lateral", "motion:heading"]),
    # Lists of the configuration's own, in its order.
    (["angular", "lateral", "forward"], ["wz", "vx", "vy"], ["heading", "distance", "lateral"],
     ["characterize:angular", "characterize:lateral", "characterize:forward",
      "velocity:wz", "velocity:vx", "velocity:vy",
      "motion:heading", "motion:distance", "motion:lateral"]),
])
def test_the_rows_follow_the_order_the_phases_ran(characterize_axes, velocity_axes, motion_params, ran):
    cfg = gainsette.GainsetteConfig()
    cfg.characterize_axes, cfg.velocity_axes, cfg.motion_params = characterize_axes, velocity_axes, motion_params
    keys = pipeline_plan.phase_keys(cfg, True)
    phases = [row[0] for row in rows(every_phase_result(), keys, calibrated={0: 0.001})]
    assert phases == ["vel_lpf port 0", "static_friction port 0", "encoder_cal", *ran, "tolerances"]


def test_the_table_ends_with_what_its_accepted_and_truth_columns_say():
    lines = pipeline_summary.summary_table(motion_only_result(54.7, BREACH_BASE), DEFAULT_KEYS, TRUTH, 0.0011, {},
                                           BREACH_BASE)
    assert lines[2].startswith("motion:distance") and lines[2].split()[-1] == "no"
    # The notes as one text: where its lines break is layout.
    assert lines[3] == "" and " ".join(lines[4:]) == (
        '"accepted" says, for vel_lpf, encoder_cal, velocity and tolerances, whether the phase wrote its '
        'values; for firmware_pid, whether the tuned gains stayed in: a "no" leaves the motor its own gains, '
        "though one that had none may keep the starters kp 0.3 ki 2 kd 0; for static_friction and "
        "characterize, which only measure and never write, whether they measured the figure; for motion, "
        'whether its best trial settled cleanly, below score_constraint_breach_base: a "no" still writes '
        "its best gains, though its best trial breached a limit, stalled or timed out. "
        "The simulator truth is shown where the simulator has the figure.")


def test_the_notes_say_what_accepted_means_for_every_kind_of_row():
    found = every_phase_result()
    found.firmware_pid = {0: gainsette.FirmwarePidResult()}
    kinds = {row[0].split()[0].split(":")[0] for row in rows(found, calibrated={0: 0.001})}
    assert len(kinds) == 8
    notes = " ".join(pipeline_summary.NOTES)
    assert [kind for kind in sorted(kinds) if kind not in notes] == []
