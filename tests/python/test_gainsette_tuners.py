"""Running the tuners and the orchestrator from Python against Python test doubles: results,
conversions, copies, exceptions, the interpreter lock and the confirm callback."""

import sys
import threading
import time

import pytest

import gainsette
from robot_doubles import Robot, ScriptedMotor


def quick_vel_lpf(duration=0.02):
    cfg = gainsette.VelLpfConfig()
    cfg.measure_duration_s = duration
    return cfg


def quick_static_friction():
    cfg = gainsette.StaticFrictionConfig()
    cfg.dwell_ms = 0
    cfg.start_pct = cfg.max_pct = 10  # ScriptedMotor breaks away at 10 %
    return cfg


def quick_motion():
    cfg = gainsette.MotionTuneConfig()
    cfg.max_iterations = 0
    cfg.motion_timeout_s = cfg.min_timeout_s = 0.02
    cfg.settle_s = 0.0
    return cfg


def quick_pipeline():
    """Every phase but the firmware one, each as short as its configuration allows."""
    cfg = gainsette.GainsetteConfig()
    cfg.vel_lpf_cfg = quick_vel_lpf()
    cfg.static_friction_cfg = quick_static_friction()
    cal = cfg.encoder_cal_cfg
    cal.settle_s, cal.angular_velocity_rad_s, cal.total_angle_rad, cal.min_required_angle_rad = 0.0, 50.0, 2.0, 1.0
    cfg.characterize_cfg.trials = 0
    cfg.velocity_cfg.step_duration_s = 0.01
    cfg.max_velocities = {"vx": 0.3, "wz": 1.0}
    cfg.motion_cfg = quick_motion()
    return cfg


def only(phase, cfg):
    for flag in ("vel_lpf", "static_friction", "firmware_pid", "encoder_cal", "characterize", "velocity",
                 "motion", "tolerances"):
        setattr(cfg, "tune_" + flag, flag == phase)
    return cfg


def gainsetter(bot):
    return gainsette.Gainsetter(bot.drive, bot.odometry, bot.motion_pid_config)


class Boom(Exception):
    pass


# ---- results ----

def test_motor_list_tuners_skip_none_entries_and_key_results_by_port():
    motors = [ScriptedMotor(2), None, ScriptedMotor(1)]
    friction = gainsette.StaticFrictionMeasurer(motors).measure(quick_static_friction())
    assert list(friction) == [1, 2]
    assert all(r.measured and r.ks_avg_pct == 10 for r in friction.values())
    lpf = gainsette.VelLpfTuner(motors).tune(quick_vel_lpf())
    assert list(lpf) == [1, 2]
    assert [m.calibration.vel_lpf_alpha for m in motors if m] == [lpf[2].tuned_alpha, lpf[1].tuned_alpha]


def test_firmware_tuner_keeps_the_none_entry_and_skips_it():
    motors = [ScriptedMotor(5), None, ScriptedMotor(6)]
    cfg = gainsette.FirmwarePidConfig()
    cfg.step_duration_s = 0.02
    results = gainsette.FirmwarePidTuner(motors).tune({}, cfg)
    assert list(results) == [5, 6]
    assert all(type(r) is gainsette.FirmwarePidResult and r.plant.method for r in results.values())


@pytest.mark.parametrize("call", [
    lambda: gainsette.FirmwarePidTuner([]).tune_motor(None, 100, gainsette.FirmwarePidConfig()),
    lambda: gainsette.StaticFrictionMeasurer([]).measure_motor(None, gainsette.StaticFrictionConfig()),
    lambda: gainsette.VelLpfTuner([]).tune_motor(None, gainsette.VelLpfConfig()),
])
def test_single_motor_methods_take_none_and_return_the_default_result(call):
    result = call()
    assert result.motor_port == -1
    assert repr(result) == repr(type(result)())


@pytest.mark.parametrize("motors", [[], [None, None]], ids=["no motors", "only None"])
def test_characterizing_a_drive_without_motors_to_stop_commands_nothing(motors):
    bot = Robot(motors)
    result = gainsette.DriveCharacterizer(bot.drive, bot.odometry).characterize_axis("forward",
                                                                                     short_characterize())
    assert repr(result) == repr(gainsette.AxisResult())
    velocity = bot.kinematics.velocity
    assert (velocity.vx, velocity.vy, velocity.wz) == (0.0, 0.0, 0.0)


def test_integers_are_refused_as_floats_but_ints_pass_as_floats():
    tuner = gainsette.FirmwarePidTuner([])
    for bad in (1.5, 2**31, "1"):
        with pytest.raises(TypeError, match="incompatible function arguments"):
            tuner.tune_motor(None, bad, gainsette.FirmwarePidConfig())
    with pytest.raises(TypeError):
        tuner.tune({1: 1.5}, gainsette.FirmwarePidConfig())
    bot = Robot()
    cfg = gainsette.VelocityTuneConfig()
    cfg.step_duration_s = 0.01
    result = gainsette.VelocityTuner(bot.drive, bot.odometry).tune_axis("vx", 1, cfg)
    assert result.axis == "vx"


def test_returned_dicts_are_new_and_independent():
    bot = Robot()
    setter = gainsetter(bot)
    first = setter.run_static_friction(quick_static_friction())
    second = setter.run_static_friction(quick_static_friction())
    assert first is not second and first[1] is not second[1]
    first.clear()
    assert list(second) == [1, 2]
    assert list(setter.run_vel_lpf(quick_vel_lpf())) == [1, 2]


def test_motion_tuner_tunes_the_callers_own_config_in_place():
    bot = Robot()
    tuner = gainsette.MotionTuner(bot.drive, bot.odometry, bot.motion_pid_config)
    bot.motion_pid_config.heading_pid.kp = 2.5  # after construction: the tuner holds the object itself
    result = tuner.tune_param("heading", quick_motion())
    assert result.initial_kp == 2.5
    assert bot.motion_pid_config.heading_pid.kp == result.final_kp


def test_derive_tolerances_defaults_cfg_and_writes_the_motion_config():
    motion_config = Robot().motion_pid_config
    motion = gainsette.MotionTuneResult()
    results = {"distance": motion, "heading": motion}
    tune_config = gainsette.MotionTuneConfig()
    explicit = gainsette.derive_tolerances(results, tune_config, motion_config, gainsette.ToleranceConfig())
    motion_config.distance_tolerance = motion_config.angle_tolerance = 1.0
    derived = gainsette.derive_tolerances(results, tune_config, motion_config)
    assert repr(derived) == repr(explicit)
    assert derived.distance_updated and derived.angle_updated
    assert motion_config.distance_tolerance == pytest.approx(derived.derived_distance_tolerance_m)
    assert motion_config.angle_tolerance == pytest.approx(derived.derived_angle_tolerance_rad)


def test_derive_tolerances_without_cfg_equals_a_new_tolerance_config():
    # Error estimates below, inside and above the default bounds, so the margin and all four bounds count.
    bot = Robot()
    tuned = gainsette.MotionTuner(bot.drive, bot.odometry, bot.motion_pid_config).tune_param("heading",
                                                                                             quick_motion())
    assert tuned.final_score > 0
    results = {"distance": tuned, "heading": tuned}
    derived = []
    for estimate in (1e-4, 0.02, 10.0):
        tune_config = gainsette.MotionTuneConfig()
        tune_config.score_error_weight = tuned.final_score / estimate
        implicit = gainsette.derive_tolerances(results, tune_config, bot.motion_pid_config)
        explicit = gainsette.derive_tolerances(results, tune_config, bot.motion_pid_config,
                                               gainsette.ToleranceConfig())
        pair = (implicit.derived_distance_tolerance_m, implicit.derived_angle_tolerance_rad)
        assert pair == (explicit.derived_distance_tolerance_m, explicit.derived_angle_tolerance_rad), estimate
        derived.append(pair)
    assert len(set(derived)) == 3


def test_gainsetter_writes_tolerances_into_its_bound_motion_config():
    bot = Robot([])
    bot.motion_pid_config.distance_tolerance = bot.motion_pid_config.angle_tolerance = 1.0
    motion = gainsette.MotionTuneResult()
    result = gainsetter(bot).run_tolerances({"distance": motion, "heading": motion}, gainsette.MotionTuneConfig(),
                                            gainsette.ToleranceConfig())
    assert result.distance_updated and result.angle_updated
    assert bot.motion_pid_config.distance_tolerance == pytest.approx(result.derived_distance_tolerance_m)
    assert bot.motion_pid_config.angle_tolerance == pytest.approx(result.derived_angle_tolerance_rad)


# ---- arguments of released calls are copied first ----

class EditingMotor(ScriptedMotor):
    """Edits the configuration given to the running call at its first back-EMF read, as another
    thread could while the lock is released."""

    def __init__(self, cfg, port=1):
        super().__init__(port)
        self.cfg = cfg

    def get_bemf(self):
        self.cfg.measure_duration_s = 0.0
        self.cfg.alpha_min = self.cfg.alpha_max = 0.9
        return super().get_bemf()


def test_a_released_call_works_on_a_copy_of_its_record_arguments():
    cfg = quick_vel_lpf(0.05)
    result = gainsette.VelLpfTuner([]).tune_motor(EditingMotor(cfg), cfg)
    # Read in place, the edit would end the recording after one sample.
    assert result.applied
    assert result.tuned_alpha != 0.9


def test_tune_all_works_on_a_copy_of_its_configuration():
    cfg = only("vel_lpf", quick_pipeline())
    bot = Robot()
    setter = gainsetter(bot)
    setter.set_confirm_callback(lambda key: setattr(cfg.vel_lpf_cfg, "measure_duration_s", 0.0))
    result = setter.tune_all(cfg)
    assert result.vel_lpf_ran and all(r.applied for r in result.vel_lpf.values())


# ---- exceptions cross the boundary ----

def test_invalid_profile_limits_raise_value_error():
    bot = Robot()
    bot.motion_pid_config.distance_limits.max_velocity = 0.0
    tuner = gainsette.MotionTuner(bot.drive, bot.odometry, bot.motion_pid_config)
    with pytest.raises(ValueError, match="^TrapezoidalProfile: max_velocity must be positive$"):
        tuner.tune_param("distance", quick_motion())
    with pytest.raises(ValueError, match="max_velocity must be positive"):
        gainsetter(bot).run_motion(["distance"], quick_motion())


@pytest.mark.parametrize("name", ["Heading", "foo"])
def test_tune_param_refuses_an_unknown_name_before_anything_moves(name):
    bot = Robot()
    tuner = gainsette.MotionTuner(bot.drive, bot.odometry, bot.motion_pid_config)
    with pytest.raises(ValueError) as raised:
        tuner.tune_param(name, quick_motion())
    assert str(raised.value) == (
        f"MotionTuner: unknown param '{name}'; valid params are 'distance', 'lateral' and 'heading'")
    assert bot.odometry.resets == 1  # its own, at construction
    untouched = Robot().motion_pid_config
    for block in ("distance_pid", "heading_pid"):
        tuned, fresh = getattr(bot.motion_pid_config, block), getattr(untouched, block)
        assert (tuned.kp, tuned.kd) == (fresh.kp, fresh.kd)


MOTION_ENTRIES = {
    "tune_param": lambda bot, cfg: gainsette.MotionTuner(bot.drive, bot.odometry, bot.motion_pid_config)
    .tune_param("heading", cfg),
    "tune": lambda bot, cfg: gainsette.MotionTuner(bot.drive, bot.odometry, bot.motion_pid_config)
    .tune(["distance"], cfg),
    "run_motion": lambda bot, cfg: gainsetter(bot).run_motion(["distance"], cfg),
    "tune_all": lambda bot, cfg: gainsetter(bot).tune_all(_with_motion(quick_pipeline(), cfg)),
}


def _with_motion(pipeline, motion):
    pipeline.motion_cfg = motion
    return pipeline


@pytest.mark.parametrize("entry", MOTION_ENTRIES)
@pytest.mark.parametrize(("field", "value", "text"), [
    ("settle_s", float("inf"), "inf"),
    ("stuck_timeout_s", float("nan"), "nan"),
    ("turn_test_angle_deg", float("-inf"), "-inf"),
    ("primary_speed_scale", float("nan"), "nan"),
    ("initial_delta_frac", float("inf"), "inf"),
    ("min_delta", float("nan"), "nan"),
    ("delta_shrink", float("-inf"), "-inf"),
])
def test_a_non_finite_motion_search_setting_is_a_value_error_naming_it(entry, field, value, text):
    bot = Robot()
    cfg = quick_motion()
    setattr(cfg, field, value)
    with pytest.raises(ValueError) as raised:
        MOTION_ENTRIES[entry](bot, cfg)
    assert str(raised.value) == f"MotionTuneConfig.{field} must be finite, got {text}"
    assert bot.odometry.resets == 1  # its own, at construction
    assert all(motor.powers == [] and motor.reads == 0 for motor in bot.motors)


class FailingMotor(ScriptedMotor):
    def set_speed(self, percent):
        raise Boom(f"set_speed({percent})")


@pytest.mark.parametrize("max_bemf_speeds", ["omitted", None, {}])
def test_firmware_phase_has_no_port_filter_without_speeds(max_bemf_speeds):
    setter = gainsetter(Robot([FailingMotor(1)]))
    arguments = [] if max_bemf_speeds == "omitted" else [max_bemf_speeds]
    # The motor is driven, and its own exception comes back unchanged.
    with pytest.raises(Boom, match=r"^set_speed\(70\)$"):
        setter.run_firmware_pid(gainsette.FirmwarePidConfig(), *arguments)


def test_firmware_phase_port_filter_reaches_the_tuner():
    setter = gainsetter(Robot([FailingMotor(1)]))
    assert setter.run_firmware_pid(gainsette.FirmwarePidConfig(), {2: 1000}) == {}


def test_the_lock_is_back_after_an_exception_and_the_next_call_runs():
    measurer = gainsette.StaticFrictionMeasurer([FailingMotor(1)])
    for _ in range(3):
        with pytest.raises(Boom):
            measurer.measure(quick_static_friction())
    assert list(gainsette.StaticFrictionMeasurer([ScriptedMotor(2)]).measure(quick_static_friction())) == [2]


# ---- the interpreter lock ----

class Counter(threading.Thread):
    """Counts while it can get the lock; sleeps between counts, so it never holds it long."""

    def __init__(self):
        super().__init__(daemon=True)
        self.count = 0
        self.done = threading.Event()

    def run(self):
        while not self.done.is_set():
            self.count += 1
            time.sleep(0.0005)


@pytest.fixture
def counter():
    thread = Counter()
    thread.start()
    yield thread
    thread.done.set()
    thread.join()


@pytest.mark.parametrize("run", [
    lambda bot: gainsette.VelLpfTuner(bot.motors).tune(quick_vel_lpf(0.3)),
    lambda bot: gainsetter(bot).run_static_friction(quick_static_friction()),
    lambda bot: gainsetter(bot).run_encoder_calibration(settling(0.3)),
])
def test_other_threads_run_while_an_experiment_runs(counter, run):
    bot = Robot([ScriptedMotor(1)])
    before = counter.count
    start = time.monotonic()
    run(bot)
    elapsed = time.monotonic() - start
    assert elapsed > 0.2
    # At 0.5 ms a count, a held lock would leave at most a handful of counts.
    assert counter.count - before > 50


def settling(seconds):
    cfg = gainsette.EncoderCalConfig()
    cfg.settle_s = seconds
    cfg.total_angle_rad = 0.0
    return cfg


class Tripped(Exception):
    pass


def tripping(bot, calls):
    """Lets the robot doubles answer `calls` calls in all, then makes every further call raise Tripped,
    so a call ends early, through the exception path, after its first pauses."""
    left = [calls]

    def counted(method):
        def call(*args):
            left[0] -= 1
            if left[0] < 0:
                raise Tripped
            return method(*args)
        return call

    for double in [*bot.motors, bot.kinematics, bot.gyro, bot.odometry]:
        for name, value in vars(type(double)).items():
            if callable(value) and not name.startswith("_"):
                setattr(double, name, counted(getattr(double, name)))
    return bot


def short_characterize():
    cfg = gainsette.CharacterizeConfig()
    cfg.trials = 1
    cfg.accel_timeout = cfg.decel_timeout = 0.02
    return cfg


def short_velocity():
    cfg = gainsette.VelocityTuneConfig()
    cfg.step_duration_s = 0.01
    return cfg


def short_firmware():
    cfg = gainsette.FirmwarePidConfig()
    cfg.step_duration_s = 0.01
    return cfg


def chassis(name, bot):
    return getattr(gainsette, name)(bot.drive, bot.odometry)


# run_tolerances is left out: it neither calls the robot nor waits, so its release cannot be seen here.
RELEASED_CALLS = {
    "characterize_axis": lambda b: chassis("DriveCharacterizer", b).characterize_axis("forward",
                                                                                        short_characterize()),
    "characterize": lambda b: chassis("DriveCharacterizer", b).characterize(["forward"], short_characterize()),
    "tune_axis": lambda b: chassis("VelocityTuner", b).tune_axis("vx", 0.3, short_velocity()),
    "velocity tune": lambda b: chassis("VelocityTuner", b).tune(["vx"], {"vx": 0.3}, short_velocity()),
    "tune_param": lambda b: gainsette.MotionTuner(b.drive, b.odometry, b.motion_pid_config).tune_param(
        "heading", quick_motion()),
    "motion tune": lambda b: gainsette.MotionTuner(b.drive, b.odometry, b.motion_pid_config).tune(
        ["heading"], quick_motion()),
    "firmware tune_motor": lambda b: gainsette.FirmwarePidTuner([]).tune_motor(b.motors[0], 100, short_firmware()),
    "firmware tune": lambda b: gainsette.FirmwarePidTuner(b.motors).tune({}, short_firmware()),
    "measure_motor": lambda b: gainsette.StaticFrictionMeasurer([]).measure_motor(b.motors[0],
                                                                                  quick_static_friction()),
    "measure": lambda b: gainsette.StaticFrictionMeasurer(b.motors).measure(quick_static_friction()),
    "filter tune_motor": lambda b: gainsette.VelLpfTuner([]).tune_motor(b.motors[0], quick_vel_lpf(0.1)),
    "filter tune": lambda b: gainsette.VelLpfTuner(b.motors).tune(quick_vel_lpf(0.1)),
    "calibrate": lambda b: chassis("EncoderCalibrator", b).calibrate(settling(0.02)),
    "tune_all": lambda b: gainsetter(b).tune_all(only("static_friction", quick_pipeline())),
    "run_vel_lpf": lambda b: gainsetter(b).run_vel_lpf(quick_vel_lpf(0.1)),
    "run_static_friction": lambda b: gainsetter(b).run_static_friction(quick_static_friction()),
    "run_firmware_pid": lambda b: gainsetter(b).run_firmware_pid(short_firmware()),
    "run_encoder_calibration": lambda b: gainsetter(b).run_encoder_calibration(settling(0.02)),
    "run_characterize": lambda b: gainsetter(b).run_characterize(["forward"], short_characterize()),
    "run_velocity": lambda b: gainsetter(b).run_velocity(["vx"], {"vx": 0.3}, short_velocity()),
    "run_motion": lambda b: gainsetter(b).run_motion(["heading"], quick_motion()),
}


@pytest.fixture
def no_forced_switch():
    """Another thread then gets the lock only when it is released, never by the interpreter's own switching."""
    interval = sys.getswitchinterval()
    sys.setswitchinterval(30.0)
    yield
    sys.setswitchinterval(interval)


@pytest.mark.parametrize("run", RELEASED_CALLS.values(), ids=RELEASED_CALLS.keys())
def test_every_experiment_releases_the_lock_and_takes_it_back_on_an_exception(counter, no_forced_switch, run):
    bot = tripping(Robot([ScriptedMotor(1)]), 10)
    before = counter.count
    with pytest.raises(Tripped):
        run(bot)
    # Held throughout, the lock would leave the counter standing still.
    assert counter.count - before > 5


def test_other_threads_stop_only_while_the_callback_runs(counter):
    spans = []

    def busy(key):
        # Holds the lock without releasing it; the counter must stand still meanwhile.
        seen = counter.count
        end = time.monotonic() + 0.1
        while time.monotonic() < end:
            pass
        spans.append((key, counter.count - seen))

    interval = sys.getswitchinterval()
    sys.setswitchinterval(30.0)  # no forced switch while the callback holds the lock
    try:
        setter = gainsetter(Robot())
        setter.set_confirm_callback(busy)
        before = counter.count
        setter.tune_all(only("vel_lpf", quick_pipeline()))  # the back-EMF check alone sleeps 400 ms
        total = counter.count - before
    finally:
        sys.setswitchinterval(interval)
    assert spans == [("vel_lpf", 0)]
    assert total > 100


# ---- the confirm callback ----

NO_LATERAL_KEYS = ["vel_lpf", "static_friction", "encoder_cal", "characterize:forward", "characterize:angular",
                   "velocity:vx", "velocity:wz", "motion:distance", "motion:heading", "tolerances"]


def test_callback_gets_every_phase_key_as_str_and_its_return_value_is_ignored():
    bot = Robot()
    setter = gainsetter(bot)
    keys = []
    setter.set_confirm_callback(lambda key: keys.append(key) or "ignored")
    result = setter.tune_all(quick_pipeline())
    assert keys == NO_LATERAL_KEYS
    assert all(type(key) is str for key in keys)
    assert type(result) is gainsette.GainsetteResult
    assert result.vel_lpf_ran and result.tolerances_ran and not result.firmware_pid_ran
    assert bot.odometry.resets >= 1  # the encoder calibration succeeded and reset the odometry


def test_a_raising_callback_ends_tune_all_with_its_own_exception():
    bot = Robot()
    setter = gainsetter(bot)
    raised = Boom("stop here")

    def confirm(key):
        if key == "static_friction":
            raise raised

    setter.set_confirm_callback(confirm)
    with pytest.raises(Boom) as caught:
        setter.tune_all(quick_pipeline())
    assert caught.value is raised
    # The velocity filter phase ran and its values stay; static friction never drove a motor.
    assert all(m.calibration.vel_lpf_alpha != 1.0 for m in bot.motors)
    assert all(m.powers == [50] for m in bot.motors)  # the back-EMF check alone


def test_callbacks_replace_each_other_and_none_clears_them():
    setter = gainsetter(Robot([]))
    cfg = only("static_friction", quick_pipeline())
    first, second = [], []
    setter.set_confirm_callback(first.append)
    setter.set_confirm_callback(second.append)
    setter.tune_all(cfg)
    assert (first, second) == ([], ["static_friction"])
    for bad in (42, "callback"):
        with pytest.raises(TypeError, match="incompatible function arguments"):
            setter.set_confirm_callback(bad)
    setter.tune_all(cfg)
    assert second == ["static_friction"] * 2  # a refused argument leaves the callback installed
    setter.set_confirm_callback(None)
    setter.tune_all(cfg)
    assert second == ["static_friction"] * 2


def test_the_gainsetter_holds_its_callback_strongly():
    setter = gainsetter(Robot([]))
    keys = []

    def confirm(key):
        keys.append(key)

    setter.set_confirm_callback(confirm)
    del confirm
    setter.tune_all(only("static_friction", quick_pipeline()))
    assert keys == ["static_friction"]


def test_a_callback_may_replace_itself_while_it_runs():
    setter = gainsetter(Robot([]))
    keys = []

    def once(key):
        keys.append(key)
        setter.set_confirm_callback(lambda later: keys.append("then " + later))

    setter.set_confirm_callback(once)
    del once
    setter.tune_all(only("static_friction", quick_pipeline()))
    setter.tune_all(only("static_friction", quick_pipeline()))
    assert keys == ["static_friction", "then static_friction"]
