"""The Python face of the tuning records: fields, docstrings, access, conversions, views, native values."""

import gc
import weakref

import pytest

import gainsette
from support import float32

RO, RW = "RO", "RW"
INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1

# class -> (class docstring, [(field, type, access, default, field docstring)]).
# Fields in registration order; a default of ... is checked elsewhere.
RECORDS = {
    "AxisResult": (None, [
        ("max_velocity", "float", RO, 0.0, "Peak velocity at full power (m/s or rad/s)."),
        ("acceleration", "float", RO, 0.0, "Acceleration from 10%%–90%% of max velocity (m/s² or rad/s²)."),
        ("deceleration", "float", RO, 0.0, "Deceleration from 90%%–10%% during coast-down (m/s² or rad/s²)."),
    ]),
    "CharacterizeConfig": (None, [
        ("power_percent", "int", RW, 100, "Raw PWM percentage (1–100)."),
        ("trials", "int", RW, 3, "Number of trials per axis; median is taken."),
        ("accel_timeout", "float", RW, 3.0, "Maximum seconds to wait for the acceleration phase."),
        ("decel_timeout", "float", RW, 3.0, "Maximum seconds to record the coast-down phase."),
        ("sample_hz", "int", RW, 500, "Position sampling rate in Hz (default 500)."),
    ]),
    "StepResponseData": ("Raw step-response recording for one velocity axis.", [
        ("times", "list[float]", RO, [], "Elapsed time (s) for each sample."),
        ("commanded", "list[float]", RO, [], "Commanded velocity at each sample (m/s or rad/s)."),
        ("measured", "list[float]", RO, [], "Measured velocity at each sample (m/s or rad/s)."),
    ]),
    "PlantParams": ("First-order-plus-dead-time plant parameters.", [
        ("Ks", "float", RO, 0.0, "Static gain (steady-state output / step input)."),
        ("Tu", "float", RO, 0.0, "Dead time in seconds."),
        ("Tg", "float", RO, 0.0, "Time constant (lag) in seconds."),
        ("method", "str", RO, "",
         'Identification method: "inflection", "rise_time", or "insufficient_response".'),
    ]),
    "VelocityTuneResult": ("Result of tuning a single velocity axis.", [
        ("axis", "str", RO, "", 'Axis name: "vx", "vy", or "wz".'),
        ("plant", "PlantParams", RO, ..., "Identified FOPDT plant parameters."),
        ("pid", "PidGains", RO, ..., "CHR PID gains (PidGains)."),
        ("ff", "Feedforward", RO, ..., "Feedforward config (Feedforward)."),
        ("baseline_ise", "float", RO, 0.0, "ISE of the baseline (pre-tune) step response."),
        ("tuned_ise", "float", RO, 0.0, "ISE of the tuned step response (0 if not run)."),
        ("accepted", "bool", RO, False, "True if the tuned gains were applied and accepted."),
    ]),
    "VelocityTuneConfig": ("Configuration for the VelocityTuner.", [
        ("step_duration_s", "float", RW, 2.0, "Duration of each step-response recording (s)."),
        ("step_command_frac", "float", RW, 0.5, "Fraction of max_velocity used as step command (0–1)."),
        ("sample_hz", "int", RW, 200, "Step-response sampling rate (Hz)."),
        ("chr_kp_scale", "float", RW, 0.3, "CHR kp scaling factor."),
        ("chr_ki_scale", "float", RW, 0.6, "CHR ki scaling factor."),
        ("chr_kd_scale", "float", RW, 0.15, "CHR kd scaling factor."),
        ("min_response_frac", "float", RW, 0.1, "Tail/|command| threshold — below this, tuning is skipped."),
        ("low_dead_time_ratio", "float", RW, 0.05, "Tu/Tg below this triggers early-return without CHR."),
        ("low_dead_time_gain_tol", "float", RW, 0.15, "|Ks-1| tolerance accompanying the low-dead-time check."),
    ]),
    "MotionTuneResult": ("Result of tuning a single motion PID parameter.", [
        ("param_name", "str", RO, "", 'Parameter name: "distance", "lateral", or "heading".'),
        ("initial_kp", "float", RO, 0.0, "Proportional gain at the start of tuning."),
        ("initial_kd", "float", RO, 0.0, "Derivative gain at the start of tuning."),
        ("final_kp", "float", RO, 0.0, "Best-found proportional gain."),
        ("final_kd", "float", RO, 0.0, "Best-found derivative gain."),
        ("initial_score", "float", RO, 0.0, "Composite score of the initial (seed) trial."),
        ("final_score", "float", RO, 0.0, "Composite score of the best-found gains."),
        ("iterations", "int", RO, 0, "Number of Hooke-Jeeves iterations performed."),
    ]),
    "MotionTuneConfig": ("Configuration for the MotionTuner.", [
        ("sample_hz", "int", RW, 100, "Update loop rate (Hz)."),
        ("settle_s", "float", RW, 0.5, "Post-trial settle time (s)."),
        ("max_iterations", "int", RW, 6, "Maximum Hooke-Jeeves iterations."),
        ("initial_delta_frac", "float", RW, 0.25, "Fraction of initial gain for first delta."),
        ("min_delta", "float", RW, 0.01, "Minimum delta before stopping."),
        ("delta_shrink", "float", RW, 0.5, "Factor to shrink deltas on no improvement."),
        ("linear_test_distance_m", "float", RW, 0.5, "Fallback linear test distance (m)."),
        ("turn_test_angle_deg", "float", RW, 90.0, "Turn test angle (degrees)."),
        ("motion_timeout_s", "float", RW, 10.0, "Maximum trial duration (s)."),
        ("min_timeout_s", "float", RW, 4.0, "Minimum computed timeout (s)."),
        ("stuck_timeout_s", "float", RW, 1.5, "Time without progress to declare stuck (s)."),
        ("stuck_linear_progress_m", "float", RW, 0.03, "Linear progress threshold for stuck detection (m)."),
        ("stuck_angular_progress_deg", "float", RW, 8.0,
         "Angular progress threshold for stuck detection (degrees)."),
        ("primary_speed_scale", "float", RW, 1.0, "Speed scale for trial motions (0–1)."),
        ("min_linear_distance_m", "float", RW, 0.2, "Minimum clamped test distance (m)."),
        ("max_linear_distance_m", "float", RW, 0.5, "Maximum clamped test distance (m)."),
        ("score_settle_weight", "float", RW, 1.0, "Weight on settle time in the composite score."),
        ("score_overshoot_weight", "float", RW, 10.0, "Weight on overshoot in the composite score."),
        ("score_error_weight", "float", RW, 5.0, "Weight on final error in the composite score."),
        ("score_timeout_penalty", "float", RW, 50.0, "Score returned on timeout or stuck trial."),
        ("score_constraint_breach_base", "float", RW, 25.0, "Base penalty added when a soft limit is breached."),
        ("linear_overshoot_soft_m", "float", RW, 0.01, "Soft overshoot limit for linear trials (m)."),
        ("linear_final_error_soft_m", "float", RW, 0.01, "Soft final-error limit for linear trials (m)."),
        ("turn_overshoot_soft_rad", "float", RW, 0.05236, "Soft overshoot limit for turn trials (rad)."),
        ("turn_final_error_soft_rad", "float", RW, 0.03491, "Soft final-error limit for turn trials (rad)."),
        ("score_linear_overshoot_breach_per_m", "float", RW, 2000.0,
         "Penalty rate for linear overshoot breach (score/m)."),
        ("score_linear_error_breach_per_m", "float", RW, 1000.0, "Penalty rate for linear error breach (score/m)."),
        ("score_turn_overshoot_breach_per_rad", "float", RW, 400.0,
         "Penalty rate for turn overshoot breach (score/rad)."),
        ("score_turn_error_breach_per_rad", "float", RW, 250.0, "Penalty rate for turn error breach (score/rad)."),
    ]),
    "FirmwarePidConfig": ("Configuration for the FirmwarePidTuner.", [
        ("step_fraction", "float", RW, 0.5, "Fraction of max BEMF speed used as step command (0-1)."),
        ("step_duration_s", "float", RW, 5.0, "Duration of each step-response recording (s)."),
        ("sample_hz", "int", RW, 200, "Step-response sampling rate (Hz)."),
        ("chr_kp_scale", "float", RW, 0.6, "CHR kp scaling factor."),
        ("chr_ki_scale", "float", RW, 0.6, "CHR ki scaling factor."),
        ("chr_kd_scale", "float", RW, 0.3, "CHR kd scaling factor."),
        ("min_response_frac", "float", RW, 0.1, "Tail/|command| threshold for accepting the recording."),
        ("csv_dir", "str", RW, "", "Directory for per-sample CSV dump (empty = disabled)."),
    ]),
    "FirmwarePidResult": ("Result of tuning a single motor's firmware PID.", [
        ("motor_port", "int", RO, -1, None),
        ("plant", "PlantParams", RO, ..., None),
        ("kp", "float", RO, 0.0, None),
        ("ki", "float", RO, 0.0, None),
        ("kd", "float", RO, 0.0, None),
        ("baseline_ise", "float", RO, 0.0, None),
        ("tuned_ise", "float", RO, 0.0, None),
        ("accepted", "bool", RO, False, None),
    ]),
    "StaticFrictionConfig": ("Configuration for the StaticFrictionMeasurer.", [
        ("start_pct", "int", RW, 2, None),
        ("max_pct", "int", RW, 50, None),
        ("step_pct", "int", RW, 1, None),
        ("dwell_ms", "int", RW, 50, None),
        ("samples_per_step", "int", RW, 5, None),
        ("motion_threshold", "int", RW, 3, None),
    ]),
    "StaticFrictionResult": ("Per-motor kS measurement result.", [
        ("motor_port", "int", RO, -1, None),
        ("ks_positive_pct", "int", RO, 0, None),
        ("ks_negative_pct", "int", RO, 0, None),
        ("ks_avg_pct", "int", RO, 0, None),
        ("measured", "bool", RO, False, None),
    ]),
    "VelLpfConfig": ("Configuration for the VelLpfTuner.", [
        ("alpha_min", "float", RW, 0.05, None),
        ("alpha_max", "float", RW, 0.95, None),
        ("alpha_step", "float", RW, 0.05, None),
        ("measure_duration_s", "float", RW, 1.0, None),
        ("sample_hz", "int", RW, 200, None),
        ("noise_weight", "float", RW, 1.0, None),
        ("lag_weight", "float", RW, 0.5, None),
    ]),
    "VelLpfResult": ("Per-motor vel_lpf_alpha tuning result.", [
        ("motor_port", "int", RO, -1, None),
        ("initial_alpha", "float", RO, 0.5, None),
        ("tuned_alpha", "float", RO, 0.5, None),
        ("min_score", "float", RO, 0.0, None),
        ("applied", "bool", RO, False, None),
    ]),
    "ToleranceConfig": ("Configuration for deriveTolerances().", [
        ("margin_factor", "float", RW, 1.5, None),
        ("min_distance_tolerance_m", "float", RW, 0.005, None),
        ("max_distance_tolerance_m", "float", RW, 0.05, None),
        ("min_angle_tolerance_rad", "float", RW, 0.017, None),
        ("max_angle_tolerance_rad", "float", RW, 0.087, None),
    ]),
    "ToleranceResult": ("Result of deriveTolerances().", [
        ("derived_distance_tolerance_m", "float", RO, 0.01, None),
        ("derived_angle_tolerance_rad", "float", RO, 0.035, None),
        ("distance_updated", "bool", RO, False, None),
        ("angle_updated", "bool", RO, False, None),
    ]),
    "EncoderCalConfig": ("Configuration for the EncoderCalibrator.", [
        ("angular_velocity_rad_s", "float", RW, 1.0, None),
        ("total_angle_rad", "float", RW, 12.56637061435916, None),
        ("settle_s", "float", RW, 0.5, None),
        ("sample_hz", "int", RW, 100, None),
        ("min_required_angle_rad", "float", RW, 3.14159, None),
    ]),
    "EncoderCalResult": ("Result of the encoder calibration sweep.", [
        ("ticks_to_rad", "array4", RO, [0.0] * 4, None),
        ("scale_factors", "array4", RO, [0.0] * 4, None),
        ("imu_total_angle_rad", "float", RO, 0.0, None),
        ("odom_total_angle_rad", "float", RO, 0.0, None),
        ("success", "bool", RO, False, None),
        ("failure_reason", "str", RO, "", None),
    ]),
    "GainsetteConfig": ("Aggregated configuration for the full gain-sette pipeline.", [
        ("tune_vel_lpf", "bool", RW, True, None),
        ("tune_static_friction", "bool", RW, True, None),
        ("tune_firmware_pid", "bool", RW, False, None),
        ("tune_encoder_cal", "bool", RW, True, None),
        ("tune_characterize", "bool", RW, True, None),
        ("tune_velocity", "bool", RW, True, None),
        ("tune_motion", "bool", RW, True, None),
        ("tune_tolerances", "bool", RW, True, None),
        ("vel_lpf_cfg", "VelLpfConfig", RW, ..., None),
        ("static_friction_cfg", "StaticFrictionConfig", RW, ..., None),
        ("firmware_pid_cfg", "FirmwarePidConfig", RW, ..., None),
        ("encoder_cal_cfg", "EncoderCalConfig", RW, ..., None),
        ("characterize_cfg", "CharacterizeConfig", RW, ..., None),
        ("velocity_cfg", "VelocityTuneConfig", RW, ..., None),
        ("motion_cfg", "MotionTuneConfig", RW, ..., None),
        ("tolerance_cfg", "ToleranceConfig", RW, ..., None),
        ("characterize_axes", "list[str]", RW, [], None),
        ("velocity_axes", "list[str]", RW, [], None),
        ("motion_params", "list[str]", RW, [], None),
        ("max_velocities", "dict[str, float]", RW, {}, None),
        ("max_bemf_speeds", "Optional[dict[int, int]]", RW, None, None),
    ]),
    "GainsetteResult": ("Aggregated results from the full gain-sette pipeline.", [
        ("vel_lpf", "dict[int, VelLpfResult]", RO, {}, None),
        ("static_friction", "dict[int, StaticFrictionResult]", RO, {}, None),
        ("firmware_pid", "dict[int, FirmwarePidResult]", RO, {}, None),
        ("encoder_cal", "EncoderCalResult", RO, ..., None),
        ("characterize", "dict[str, AxisResult]", RO, {}, None),
        ("velocity", "dict[str, VelocityTuneResult]", RO, {}, None),
        ("motion", "dict[str, MotionTuneResult]", RO, {}, None),
        ("tolerances", "ToleranceResult", RO, ..., None),
        ("vel_lpf_ran", "bool", RO, False, None),
        ("static_friction_ran", "bool", RO, False, None),
        ("firmware_pid_ran", "bool", RO, False, None),
        ("encoder_cal_ran", "bool", RO, False, None),
        ("characterize_ran", "bool", RO, False, None),
        ("velocity_ran", "bool", RO, False, None),
        ("motion_ran", "bool", RO, False, None),
        ("tolerances_ran", "bool", RO, False, None),
    ]),
}

ALL_FIELDS = [(cls, *field) for cls, (_, fields) in RECORDS.items() for field in fields]


def fields_where(predicate):
    return pytest.mark.parametrize(
        "cls,name,kind,access,default,doc",
        [f for f in ALL_FIELDS if predicate(*f)],
        ids=lambda v: v if isinstance(v, str) else "",
    )


def properties(cls):
    return [name for name, value in vars(cls).items() if isinstance(value, property)]


@pytest.mark.parametrize("cls", RECORDS)
def test_class_docstring_and_field_order(cls):
    doc, fields = RECORDS[cls]
    klass = getattr(gainsette, cls)
    assert klass.__doc__ == doc
    # Exactly the listed fields, in order: no hidden native member leaks out.
    assert properties(klass) == [f[0] for f in fields]


@fields_where(lambda *f: True)
def test_field_docstring_and_access(cls, name, kind, access, default, doc):
    prop = vars(getattr(gainsette, cls))[name]
    assert (prop.__doc__ or None) == doc
    assert (prop.fset is not None) == (access == RW)


@fields_where(lambda cls, name, kind, access, default, doc: default is not ...)
def test_field_defaults(cls, name, kind, access, default, doc):
    value = getattr(getattr(gainsette, cls)(), name)
    assert value == default
    assert type(value) is type(default)


ROBOT_TYPES = ("PidGains", "Feedforward")  # reading them needs the robot library; see the module tests


@fields_where(lambda cls, name, kind, access, default, doc: access == RO and kind not in ROBOT_TYPES)
def test_read_only_fields_refuse_assignment(cls, name, kind, access, default, doc):
    record = getattr(gainsette, cls)()
    before = repr(getattr(record, name)) if default is ... else getattr(record, name)
    with pytest.raises(AttributeError):
        setattr(record, name, 1)
    after = repr(getattr(record, name)) if default is ... else getattr(record, name)
    assert after == before


@fields_where(lambda cls, name, kind, access, default, doc: access == RW and kind == "int")
def test_int_fields_take_only_32_bit_ints(cls, name, kind, access, default, doc):
    record = getattr(gainsette, cls)()
    for bad in (2.5, 4.0, INT32_MAX + 1, INT32_MIN - 1, 2**64, "3", None):
        with pytest.raises(TypeError):
            setattr(record, name, bad)
        assert getattr(record, name) == default
    for good in (INT32_MAX, INT32_MIN, 0):
        setattr(record, name, good)
        assert getattr(record, name) == good


@fields_where(lambda cls, name, kind, access, default, doc: access == RW and kind == "float")
def test_float_fields_take_ints_and_floats(cls, name, kind, access, default, doc):
    record = getattr(gainsette, cls)()
    setattr(record, name, 4)
    assert getattr(record, name) == 4.0 and type(getattr(record, name)) is float
    setattr(record, name, -1e-300)
    assert getattr(record, name) == -1e-300
    for bad in ("1.0", None, [1.0]):
        with pytest.raises(TypeError):
            setattr(record, name, bad)
        assert getattr(record, name) == -1e-300


@pytest.mark.parametrize("cls", [c for c, (_, fields) in RECORDS.items() if any(f[2] == RW for f in fields)])
def test_each_rw_scalar_field_stores_its_own_value(cls):
    # Distinct values in every field at once: two names bound to one member
    # would show up as a field reading another's value.
    record = getattr(gainsette, cls)()
    scalars = [f for f in RECORDS[cls][1] if f[2] == RW and f[1] in ("int", "float", "str")]
    values = {}
    for i, (name, kind, *_rest) in enumerate(scalars, start=1):
        values[name] = {"int": 1000 + i, "float": 0.5 + i, "str": f"dir-{i}-ü"}[kind]
        setattr(record, name, values[name])
    assert {name: getattr(record, name) for name in values} == values


def test_bool_fields_store_true_and_false():
    cfg = gainsette.GainsetteConfig()
    cfg.tune_firmware_pid = True
    cfg.tune_vel_lpf = False
    assert (cfg.tune_firmware_pid, cfg.tune_vel_lpf, cfg.tune_motion) == (True, False, True)
    with pytest.raises(TypeError):
        cfg.tune_motion = "yes"
    assert cfg.tune_motion is True


@pytest.mark.parametrize("cls", RECORDS)
def test_only_the_no_argument_constructor(cls):
    klass = getattr(gainsette, cls)
    first_field = RECORDS[cls][1][0][0]
    with pytest.raises(TypeError):
        klass(1)
    with pytest.raises(TypeError):
        klass(**{first_field: 1})
    with pytest.raises(TypeError):
        klass(klass())


@pytest.mark.parametrize("cls", RECORDS)
def test_no_dynamic_attributes(cls):
    record = getattr(gainsette, cls)()
    with pytest.raises(AttributeError):
        record.not_a_field = 1
    assert not hasattr(record, "not_a_field")


def test_misspelt_field_name_is_refused():
    cfg = gainsette.CharacterizeConfig()
    with pytest.raises(AttributeError):
        cfg.trails = 5
    assert cfg.trials == 3


def test_hidden_firmware_fields_are_invisible():
    cfg = gainsette.FirmwarePidConfig()
    for hidden in ("raw_pwm_percent", "coast_duration_s", "plant_trials", "validation_trials",
                   "min_ise_improvement_frac"):
        assert not hasattr(cfg, hidden)
        with pytest.raises(AttributeError):
            setattr(cfg, hidden, 1)


def test_total_angle_default_is_the_written_decimal():
    angle = gainsette.EncoderCalConfig().total_angle_rad
    assert angle.hex() == "0x1.921fb54442d11p+3"


# ---- lists and dicts are copies ----

def test_list_reads_are_copies_and_writes_replace():
    cfg = gainsette.GainsetteConfig()
    cfg.characterize_axes.append("forward")
    assert cfg.characterize_axes == []
    axes = ["forward"]
    cfg.characterize_axes = axes
    axes.append("lateral")
    assert cfg.characterize_axes == ["forward"]
    assert cfg.characterize_axes is not cfg.characterize_axes
    cfg.velocity_axes = ("vx", "wz")
    assert cfg.velocity_axes == ["vx", "wz"]


@pytest.mark.parametrize("bad", ["forward", ["forward", 1], None, {"vx": 1}])
def test_list_of_str_refuses_other_values(bad):
    cfg = gainsette.GainsetteConfig()
    cfg.motion_params = ["distance"]
    with pytest.raises(TypeError):
        cfg.motion_params = bad
    assert cfg.motion_params == ["distance"]


def test_fixed_arrays_read_as_new_lists_of_four():
    result = gainsette.EncoderCalResult()
    ticks = result.ticks_to_rad
    ticks[0] = 5.0
    assert result.ticks_to_rad == [0.0, 0.0, 0.0, 0.0]
    assert result.ticks_to_rad is not result.ticks_to_rad


def test_step_response_lists_read_as_new_lists():
    data = gainsette.StepResponseData()
    data.times.append(1.0)
    assert data.times == []


def test_max_velocities_is_a_sorted_copy():
    cfg = gainsette.GainsetteConfig()
    source = {"wz": 3, "vx": 1.5, "vy": 2.0}
    cfg.max_velocities = source
    source["vx"] = 9.0
    read = cfg.max_velocities
    assert list(read.items()) == [("vx", 1.5), ("vy", 2.0), ("wz", 3.0)]
    read["vx"] = 7.0
    assert cfg.max_velocities["vx"] == 1.5
    for bad in ({1: 2.0}, {"vx": "fast"}, [("vx", 1.0)]):
        with pytest.raises(TypeError):
            cfg.max_velocities = bad
    assert cfg.max_velocities == {"vx": 1.5, "vy": 2.0, "wz": 3.0}


def test_max_bemf_speeds_absent_empty_and_present():
    cfg = gainsette.GainsetteConfig()
    assert cfg.max_bemf_speeds is None
    cfg.max_bemf_speeds = {}
    assert cfg.max_bemf_speeds == {}
    cfg.max_bemf_speeds = {3: 900, 0: 1000, 2: 950}
    assert list(cfg.max_bemf_speeds.items()) == [(0, 1000), (2, 950), (3, 900)]
    cfg.max_bemf_speeds = None
    assert cfg.max_bemf_speeds is None
    cfg.max_bemf_speeds = {1: 5}
    for bad in ({1: 2.5}, {1: INT32_MAX + 1}, {"1": 5}, {1.0: 5}):
        with pytest.raises(TypeError):
            cfg.max_bemf_speeds = bad
    assert cfg.max_bemf_speeds == {1: 5}


# ---- nested records are views ----

def assert_view_keeps_parent_alive(parent, field):
    alive = weakref.ref(parent)
    view = getattr(parent, field)
    del parent
    gc.collect()
    assert alive() is not None
    repr(view)
    del view
    gc.collect()
    assert alive() is None


@pytest.mark.parametrize("cls,field", [
    ("GainsetteConfig", "vel_lpf_cfg"),
    ("GainsetteConfig", "motion_cfg"),
    ("GainsetteResult", "encoder_cal"),
    ("GainsetteResult", "tolerances"),
    ("VelocityTuneResult", "plant"),
    ("FirmwarePidResult", "plant"),
])
def test_nested_record_view_keeps_its_parent_alive(cls, field):
    assert_view_keeps_parent_alive(getattr(gainsette, cls)(), field)


def test_nested_view_writes_through_and_outlives_the_parent():
    cfg = gainsette.GainsetteConfig()
    lpf = cfg.vel_lpf_cfg
    lpf.alpha_min = 0.1
    assert cfg.vel_lpf_cfg.alpha_min == 0.1
    cfg.firmware_pid_cfg.csv_dir = "/tmp/x"
    assert cfg.firmware_pid_cfg.csv_dir == "/tmp/x"
    del cfg
    gc.collect()
    lpf.alpha_max = 0.9
    assert (lpf.alpha_min, lpf.alpha_max) == (0.1, 0.9)


def test_assigning_a_nested_record_copies_it():
    cfg = gainsette.GainsetteConfig()
    separate = gainsette.VelLpfConfig()
    separate.alpha_min = 0.2
    cfg.vel_lpf_cfg = separate
    separate.alpha_min = 0.3
    assert cfg.vel_lpf_cfg.alpha_min == 0.2
    cfg.vel_lpf_cfg.alpha_min = 0.4
    assert separate.alpha_min == 0.3
    with pytest.raises(TypeError):
        cfg.vel_lpf_cfg = gainsette.ToleranceConfig()
    with pytest.raises(TypeError):
        cfg.vel_lpf_cfg = None
    assert cfg.vel_lpf_cfg.alpha_min == 0.4


def test_result_maps_are_new_empty_dicts():
    result = gainsette.GainsetteResult()
    for field in ("vel_lpf", "static_friction", "firmware_pid", "characterize", "velocity", "motion"):
        first, second = getattr(result, field), getattr(result, field)
        assert first == {} and first is not second
        first[0] = 1
        assert getattr(result, field) == {}


def test_fresh_pipeline_result_holds_default_tolerances():
    tolerances = gainsette.GainsetteResult().tolerances
    fresh = gainsette.ToleranceResult()
    assert (tolerances.derived_distance_tolerance_m, tolerances.derived_angle_tolerance_rad) == (0.01, 0.035)
    assert (fresh.derived_distance_tolerance_m, fresh.derived_angle_tolerance_rad) == (0.01, 0.035)


def test_pipeline_config_sub_configs_read_their_defaults():
    cfg = gainsette.GainsetteConfig()
    for field, kind, *_rest in RECORDS["GainsetteConfig"][1]:
        if kind in RECORDS:
            nested = getattr(cfg, field)
            assert type(nested) is getattr(gainsette, kind)
            for name, _kind, _access, default, _doc in RECORDS[kind][1]:
                assert getattr(nested, name) == default, (field, name)


# ---- records filled natively, through the test-only probe module ----


RESULT_MAP_KEYS = {
    # The probe inserts ports 3, 0, 2, 1 and names out of order; each value repeats its key.
    "vel_lpf": ([0, 1, 2, 3], "motor_port"),
    "static_friction": ([0, 1, 2, 3], "motor_port"),
    "firmware_pid": ([0, 1, 2, 3], "motor_port"),
    "characterize": (["angular", "forward", "lateral"], None),
    "velocity": (["vx", "vy", "wz"], "axis"),
    "motion": (["distance", "heading", "lateral"], "param_name"),
}


@pytest.mark.parametrize("field", RESULT_MAP_KEYS)
def test_filled_result_maps_read_in_ascending_key_order(probe, field):
    keys, key_field = RESULT_MAP_KEYS[field]
    read = getattr(probe.filled_result(), field)
    assert list(read) == keys
    if key_field:
        assert [getattr(value, key_field) for value in read.values()] == keys


@pytest.mark.parametrize("field", RESULT_MAP_KEYS)
def test_filled_result_map_values_are_views_that_keep_the_result_alive(probe, field):
    result = probe.filled_result()
    alive = weakref.ref(result)
    first, second = getattr(result, field), getattr(result, field)
    assert first is not second
    # The same stored element each time, not a copy per read.
    assert all(first[key] is second[key] for key in first)
    del result, second
    gc.collect()
    assert alive() is not None
    assert all(repr(value).startswith(type(value).__name__ + "(") for value in first.values())
    del first
    gc.collect()
    assert alive() is None


def test_firmware_gains_read_as_the_exact_widening_of_the_stored_float32(probe):
    firmware = probe.filled_result().firmware_pid[2]
    assert firmware.kp == 0.10000000149011612
    assert (firmware.ki, firmware.kd) == (float32(0.02), float32(1 / 3))
    assert firmware.baseline_ise == 0.1  # the ISE fields keep double precision
    assert repr(firmware) == ("FirmwarePidResult(port=2, accepted=False, kp=0.1, ki=0.02, kd=0.333333, "
                              "baseline_ise=0.1, tuned_ise=0)")
    assert firmware.plant.method == "rise_time"


def test_filled_result_nested_records_are_views_of_the_stored_values(probe):
    result = probe.filled_result()
    ticks = result.encoder_cal.ticks_to_rad
    assert ticks == [0.001, 0.002, 0.003, 0.004]
    ticks[0] = 9.0
    assert result.encoder_cal.ticks_to_rad[0] == 0.001
    assert repr(result.encoder_cal) == (
        'EncoderCalResult(success=False, imu=0rad, odom=0rad, reason="insufficient rotation")')
    assert repr(result.tolerances) == "ToleranceResult(distance=0.01m, angle=0.035rad, updated=[dist=Y, angle=N])"


def test_hidden_firmware_fields_keep_their_defaults_through_python(probe):
    hidden_defaults = (70, 1.0, 3, 3, 0.02)
    assert probe.firmware_hidden(gainsette.FirmwarePidConfig()) == hidden_defaults
    cfg = gainsette.GainsetteConfig()
    assert probe.firmware_hidden(cfg.firmware_pid_cfg) == hidden_defaults
    replacement = gainsette.FirmwarePidConfig()
    replacement.sample_hz = 400
    replacement.csv_dir = "/tmp/fw"
    cfg.firmware_pid_cfg = replacement
    assert (cfg.firmware_pid_cfg.sample_hz, cfg.firmware_pid_cfg.csv_dir) == (400, "/tmp/fw")
    assert probe.firmware_hidden(cfg.firmware_pid_cfg) == hidden_defaults
