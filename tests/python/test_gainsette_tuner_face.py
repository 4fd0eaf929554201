"""The Python face of the tuners and the orchestrator: names, docstrings, signatures, construction,
argument conversion and the lifetime of the robot objects they drive."""

import gc
import json
import pathlib
import weakref

import pytest

import gainsette
import libvorn_mock as robot
from robot_doubles import Robot, ScriptedMotor
from support import run_python

CLASS_DOCS = {
    "DriveCharacterizer": None,
    "VelocityTuner": "Step-response-based velocity PID tuner.",
    "MotionTuner": "Hooke-Jeeves coordinate-descent motion PID tuner.",
    "FirmwarePidTuner": "Per-motor firmware velocity-PID tuner.",
    "StaticFrictionMeasurer": "Per-motor static-friction measurement.",
    "VelLpfTuner": "Per-motor velocity-LPF alpha tuner.",
    "EncoderCalibrator": "IMU-as-ground-truth ticks_to_rad calibrator.",
}

DRIVE_ODOMETRY = "drive: libvorn_mock.Drive, odometry: libvorn_mock.IOdometry"
MOTORS = "motors: list[libvorn_mock.IMotor]"
CHASSIS_INIT_DOC = ("Construct a {}.\n\nParameters\n----------\ndrive : Drive\n    Chassis drive controller.\n"
                    "odometry : IOdometry\n    Odometry source.\n")

# (class, method) -> (arguments after self, result, docstring or None); a class of None is the module.
METHODS = {
    ("DriveCharacterizer", "__init__"): (DRIVE_ODOMETRY, "None", CHASSIS_INIT_DOC.format("DriveCharacterizer")),
    ("DriveCharacterizer", "characterize_axis"): (
        "axis: str, cfg: gainsette.CharacterizeConfig", "gainsette.AxisResult",
        'Characterize a single axis ("forward", "lateral", or "angular").\n\nReleases the GIL for the full '
        "sampling loop.\n\nReturns\n-------\nAxisResult\n    Median max_velocity, acceleration, and deceleration."),
    ("DriveCharacterizer", "characterize"): (
        "axes: list[str], cfg: gainsette.CharacterizeConfig", "dict[str, gainsette.AxisResult]",
        "Characterize multiple axes in sequence.\n\nReleases the GIL for the full sampling loop.\n\nReturns\n"
        "-------\ndict[str, AxisResult]\n    Map from axis name to AxisResult."),
    ("VelocityTuner", "__init__"): (DRIVE_ODOMETRY, "None", CHASSIS_INIT_DOC.format("VelocityTuner")),
    ("VelocityTuner", "tune_axis"): (
        "axis: str, max_velocity: float, cfg: gainsette.VelocityTuneConfig", "gainsette.VelocityTuneResult",
        'Tune a single velocity axis ("vx", "vy", or "wz").\n\nReleases the GIL for the full sampling loop.\n\n'
        "Returns\n-------\nVelocityTuneResult\n    Plant params, gains, ISE metrics, and acceptance flag."),
    ("VelocityTuner", "tune"): (
        "axes: list[str], max_velocities: dict[str, float], cfg: gainsette.VelocityTuneConfig",
        "dict[str, gainsette.VelocityTuneResult]",
        "Tune multiple axes in sequence.\n\nReleases the GIL for the full sampling loop.\n\nParameters\n"
        "----------\naxes : list[str]\n    Axes to tune.\nmax_velocities : dict[str, float]\n    Maximum "
        "physical velocity per axis.\ncfg : VelocityTuneConfig\n    Shared tuning configuration.\n\nReturns\n"
        "-------\ndict[str, VelocityTuneResult]\n    Map from axis name to result."),
    ("MotionTuner", "__init__"): (
        DRIVE_ODOMETRY + ", pid_config: libvorn_mock.UnifiedMotionPidConfig", "None",
        "Construct a MotionTuner.\n\nParameters\n----------\ndrive : Drive\n    Chassis drive controller.\n"
        "odometry : IOdometry\n    Odometry source.\npid_config : UnifiedMotionPidConfig\n    Motion PID config "
        "to tune in place.\n"),
    ("MotionTuner", "tune_param"): (
        "param_name: str, cfg: gainsette.MotionTuneConfig", "gainsette.MotionTuneResult",
        'Tune a single motion PID parameter.\n\nValid param names: "distance", "lateral", "heading".\nUpdates '
        "pid_config in place with the best-found gains.\n\nReleases the GIL for the full tuning loop.\n\n"
        "Returns\n-------\nMotionTuneResult\n    Initial/final gains and scores."),
    ("MotionTuner", "tune"): (
        "params: list[str], cfg: gainsette.MotionTuneConfig", "dict[str, gainsette.MotionTuneResult]",
        'Tune multiple motion PID parameters in sequence.\n\nValid param names: "distance", "lateral", '
        '"heading".\nUpdates pid_config in place with best-found gains for each.\n\nReleases the GIL for the '
        "full tuning loop.\n\nReturns\n-------\ndict[str, MotionTuneResult]\n    Map from param name to result."),
    ("FirmwarePidTuner", "__init__"): (MOTORS, "None",
                                       "Construct a FirmwarePidTuner from a list of motor references."),
    ("FirmwarePidTuner", "tune_motor"): (
        "motor: libvorn_mock.IMotor, max_bemf_speed: int, cfg: gainsette.FirmwarePidConfig",
        "gainsette.FirmwarePidResult", "Tune a single motor's firmware velocity PID."),
    ("FirmwarePidTuner", "tune"): (
        "max_bemf_speeds: dict[int, int], cfg: gainsette.FirmwarePidConfig",
        "dict[int, gainsette.FirmwarePidResult]",
        "Tune every motor; max_bemf_speeds is a dict[int, int] keyed by port."),
    ("StaticFrictionMeasurer", "__init__"): (
        MOTORS, "None", "Construct a StaticFrictionMeasurer from a list of motor references."),
    ("StaticFrictionMeasurer", "measure_motor"): (
        "motor: libvorn_mock.IMotor, cfg: gainsette.StaticFrictionConfig", "gainsette.StaticFrictionResult",
        "Measure kS for a single motor."),
    ("StaticFrictionMeasurer", "measure"): (
        "cfg: gainsette.StaticFrictionConfig", "dict[int, gainsette.StaticFrictionResult]",
        "Measure kS for every motor. Returns dict[port -> StaticFrictionResult]."),
    ("VelLpfTuner", "__init__"): (MOTORS, "None", "Construct a VelLpfTuner from a list of motor references."),
    ("VelLpfTuner", "tune_motor"): (
        "motor: libvorn_mock.IMotor, cfg: gainsette.VelLpfConfig", "gainsette.VelLpfResult",
        "Tune vel_lpf_alpha for a single motor."),
    ("VelLpfTuner", "tune"): ("cfg: gainsette.VelLpfConfig", "dict[int, gainsette.VelLpfResult]",
                              "Tune vel_lpf_alpha for every motor."),
    ("EncoderCalibrator", "__init__"): (DRIVE_ODOMETRY, "None", "Construct an EncoderCalibrator."),
    ("EncoderCalibrator", "calibrate"): (
        "cfg: gainsette.EncoderCalConfig", "gainsette.EncoderCalResult",
        "Run the IMU-vs-odometry calibration sweep. Updates each motor's MotorCalibration in place; the caller "
        "must re-publish the kinematics config to the STM32."),
    ("Gainsetter", "__init__"): (
        DRIVE_ODOMETRY + ", motion_pid_config: libvorn_mock.UnifiedMotionPidConfig", "None",
        "Construct an Gainsetter bound to the given drive, odometry, and motion PID config. All three "
        "references must outlive the Gainsetter."),
    ("Gainsetter", "set_confirm_callback"): (
        "callback: Callable[[str], None]", "None",
        "Install a callable invoked before every phase in tune_all(). The argument is a stable phase key "
        "('vel_lpf', 'static_friction', 'firmware_pid', 'encoder_cal', 'characterize:<axis>', "
        "'velocity:<axis>', 'motion:<param>', 'tolerances')."),
    ("Gainsetter", "tune_all"): (
        "cfg: gainsette.GainsetteConfig", "gainsette.GainsetteResult",
        "Run every enabled phase in dependency order. The confirm callback (if installed) fires before each "
        "phase."),
    ("Gainsetter", "run_vel_lpf"): ("cfg: gainsette.VelLpfConfig", "dict[int, gainsette.VelLpfResult]", None),
    ("Gainsetter", "run_static_friction"): (
        "cfg: gainsette.StaticFrictionConfig", "dict[int, gainsette.StaticFrictionResult]", None),
    ("Gainsetter", "run_firmware_pid"): (
        "cfg: gainsette.FirmwarePidConfig, max_bemf_speeds: Optional[dict[int, int]] = None",
        "dict[int, gainsette.FirmwarePidResult]", None),
    ("Gainsetter", "run_encoder_calibration"): ("cfg: gainsette.EncoderCalConfig", "gainsette.EncoderCalResult",
                                                None),
    ("Gainsetter", "run_characterize"): (
        "axes: list[str], cfg: gainsette.CharacterizeConfig", "dict[str, gainsette.AxisResult]", None),
    ("Gainsetter", "run_velocity"): (
        "axes: list[str], max_velocities: dict[str, float], cfg: gainsette.VelocityTuneConfig",
        "dict[str, gainsette.VelocityTuneResult]", None),
    ("Gainsetter", "run_motion"): (
        "params: list[str], cfg: gainsette.MotionTuneConfig", "dict[str, gainsette.MotionTuneResult]", None),
    ("Gainsetter", "run_tolerances"): (
        "motion_results: dict[str, gainsette.MotionTuneResult], motion_cfg: gainsette.MotionTuneConfig, "
        "cfg: gainsette.ToleranceConfig", "gainsette.ToleranceResult", None),
    (None, "derive_tolerances"): (
        "tune_results: dict[str, gainsette.MotionTuneResult], tune_config: gainsette.MotionTuneConfig, "
        "motion_config: libvorn_mock.UnifiedMotionPidConfig, cfg: gainsette.ToleranceConfig = "
        "<gainsette.ToleranceConfig object at ADDRESS>", "gainsette.ToleranceResult",
        "Derive distance/angle tolerances from MotionTuner results and update `motion_config` in place. "
        "Returns a ToleranceResult."),
}


def test_class_docstrings():
    for name, doc in CLASS_DOCS.items():
        assert getattr(gainsette, name).__doc__ == doc, name
    # Ours to word: one sentence naming what the orchestrator does and where the results go.
    doc = gainsette.Gainsetter.__doc__
    assert doc.endswith(".") and doc.count(".") == 1
    for word in ("dependency order", "Drive", "IMotor", "motion-config"):
        assert word in doc


def test_every_class_has_exactly_its_methods_and_no_instance_dict():
    for name in list(CLASS_DOCS) + ["Gainsetter"]:
        cls = getattr(gainsette, name)
        own = {attr for attr, value in vars(cls).items() if callable(value) and not attr.startswith("_")}
        assert own == {method for owner, method in METHODS if owner == name and method != "__init__"}, name
        assert cls.__bases__ == gainsette.AxisResult.__bases__
        assert cls.__dictoffset__ == 0, name  # no dynamic attributes


def test_signatures_and_docstrings_with_the_robot_library_imported_first():
    # Signatures name the robot types by their Python names only when those were registered at import.
    done = run_python("""
        import json, re
        import libvorn_mock
        import gainsette
        docs = {}
        for owner, method in %s:
            target = getattr(gainsette, owner) if owner else gainsette
            doc = getattr(target, method).__doc__
            docs[f"{owner}.{method}"] = re.sub(r" at 0x[0-9a-f]+>", " at ADDRESS>", doc)
        print(json.dumps(docs))
    """ % repr(list(METHODS)))
    assert done.returncode == 0, done.stderr
    docs = json.loads(done.stdout)
    for (owner, method), (arguments, result, text) in METHODS.items():
        self_argument = f"self: gainsette.{owner}, " if owner else ""
        expected = f"{method}({self_argument}{arguments}) -> {result}\n"
        if text is not None:
            expected += f"\n{text}\n"
        assert docs[f"{owner}.{method}"] == expected, (owner, method)


def test_docstrings_do_not_depend_on_the_import_order():
    for (owner, method), (_, _, text) in METHODS.items():
        doc = getattr(getattr(gainsette, owner) if owner else gainsette, method).__doc__
        _, _, body = doc.partition("\n")
        assert body == ("" if text is None else f"\n{text}\n"), (owner, method)


# ---- construction ----

CHASSIS_CLASSES = ["DriveCharacterizer", "VelocityTuner", "EncoderCalibrator"]
MOTION_CLASSES = ["MotionTuner", "Gainsetter"]
MOTOR_LIST_CLASSES = ["FirmwarePidTuner", "StaticFrictionMeasurer", "VelLpfTuner"]


def chassis_arguments(name, bot):
    extra = [bot.motion_pid_config] if name in MOTION_CLASSES else []
    return [bot.drive, bot.odometry] + extra


@pytest.mark.parametrize("name", CHASSIS_CLASSES + MOTION_CLASSES)
def test_reference_arguments_refuse_none_and_wrong_types(name):
    cls = getattr(gainsette, name)
    good = chassis_arguments(name, Robot())
    for position in range(len(good)):
        for bad in (None, robot.MotorCalibration(), "drive"):
            arguments = list(good)
            arguments[position] = bad
            with pytest.raises(TypeError, match="incompatible constructor arguments"):
                cls(*arguments)
    with pytest.raises(TypeError):
        cls(*good[:-1])
    cls(*good)


@pytest.mark.parametrize("name", MOTOR_LIST_CLASSES)
def test_motor_lists_take_any_sequence_of_motors_or_none(name):
    cls = getattr(gainsette, name)
    motor = ScriptedMotor(1)
    for motors in ([], [motor], (motor, None), [None]):
        cls(motors)
    for bad in ("motors", [motor, "m"], [robot.MotorCalibration()], None, motor):
        with pytest.raises(TypeError, match="incompatible constructor arguments"):
            cls(bad)


def test_without_the_robot_library_every_robot_argument_fails_but_an_empty_motor_list():
    done = run_python("""
        import gainsette
        failures = []
        for call in (lambda: gainsette.DriveCharacterizer(None, None),
                     lambda: gainsette.FirmwarePidTuner([None]),
                     lambda: gainsette.derive_tolerances({}, gainsette.MotionTuneConfig(), None)):
            try:
                call()
            except TypeError as error:
                failures.append("incompatible" in str(error))
        tuner = gainsette.VelLpfTuner([])
        print(failures, tuner.tune(gainsette.VelLpfConfig()))
        try:
            tuner.tune_motor(None, gainsette.VelLpfConfig())
        except TypeError as error:
            print("tune_motor refused")
    """)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == ["[True, True, True] {}", "tune_motor refused"]


# ---- the robot objects outlive their last outside reference ----

def alive(refs):
    gc.collect()
    return [ref() is not None for ref in refs]


@pytest.mark.parametrize("name", CHASSIS_CLASSES + MOTION_CLASSES)
def test_chassis_tuners_keep_their_robot_objects_alive(name):
    bot = Robot()
    arguments = chassis_arguments(name, bot)
    refs = [weakref.ref(a) for a in arguments] + [weakref.ref(bot.kinematics)]
    tuner = getattr(gainsette, name)(*arguments)
    del bot, arguments
    assert alive(refs) == [True] * len(refs)
    del tuner
    assert alive(refs) == [False] * len(refs)


@pytest.mark.parametrize("name", MOTOR_LIST_CLASSES)
def test_motor_list_tuners_keep_each_motor_alive_even_when_the_list_changes(name):
    motors = [ScriptedMotor(3), None, ScriptedMotor(4)]
    refs = [weakref.ref(motors[0]), weakref.ref(motors[2])]
    tuner = getattr(gainsette, name)(motors)
    motors.clear()
    del motors
    assert alive(refs) == [True, True]
    if name == "VelLpfTuner":
        cfg = gainsette.VelLpfConfig()
        cfg.measure_duration_s = 0.01
        # Both motors are still reached from native code after the caller dropped them.
        assert list(tuner.tune(cfg)) == [3, 4]
    del tuner
    assert alive(refs) == [False, False]


def test_a_sequence_that_makes_new_motors_on_every_read_is_read_once():
    # The motors converted are the ones kept: a second pass would get others, and the tuner would
    # drive freed motors. A fresh interpreter, so a crash fails this test alone.
    done = run_python("""
        import gc, sys, weakref
        sys.path.insert(0, %r)
        import gainsette
        from robot_doubles import ScriptedMotor

        class NewMotors:
            def __init__(self):
                self.made = []
            def __len__(self):
                return 2
            def __getitem__(self, index):
                if index >= 2:
                    raise IndexError(index)
                motor = ScriptedMotor(10 + index)
                self.made.append(weakref.ref(motor))
                return motor

        for name in ("FirmwarePidTuner", "StaticFrictionMeasurer", "VelLpfTuner"):
            motors = NewMotors()
            tuner = getattr(gainsette, name)(motors)
            gc.collect()
            print(name, [ref() is not None for ref in motors.made])
        cfg = gainsette.VelLpfConfig()
        cfg.measure_duration_s = 0.01
        print(list(tuner.tune(cfg)))
    """ % str(pathlib.Path(__file__).parent))
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [
        "FirmwarePidTuner [True, True]", "StaticFrictionMeasurer [True, True]", "VelLpfTuner [True, True]",
        "[10, 11]"]


def test_a_failed_construction_keeps_nothing_alive():
    bot = Robot()
    ref = weakref.ref(bot.drive)
    with pytest.raises(TypeError):
        gainsette.DriveCharacterizer(bot.drive, None)
    del bot
    assert alive([ref]) == [False]


def test_arguments_convert_strictly():
    import fractions
    bot = Robot()
    tuner = gainsette.FirmwarePidTuner([])
    for bad in (fractions.Fraction(3, 2), 1.0):
        with pytest.raises(TypeError):
            tuner.tune_motor(None, bad, gainsette.FirmwarePidConfig())
    with pytest.raises(TypeError):
        gainsette.DriveCharacterizer(bot.drive, bot.odometry).characterize_axis(b"forward",
                                                                                 gainsette.CharacterizeConfig())
    with pytest.raises(TypeError):
        gainsetter = gainsette.Gainsetter(bot.drive, bot.odometry, bot.motion_pid_config)
        gainsetter.run_characterize("forward", gainsette.CharacterizeConfig())  # a str is not a list of axes


@pytest.mark.parametrize("name, call", [
    ("DriveCharacterizer", lambda t: t.characterize([], gainsette.CharacterizeConfig())),
    ("VelocityTuner", lambda t: t.tune([], {}, gainsette.VelocityTuneConfig())),
    ("EncoderCalibrator", lambda t: t.calibrate(gainsette.EncoderCalConfig())),
    ("MotionTuner", lambda t: t.tune([], gainsette.MotionTuneConfig())),
    ("Gainsetter", lambda t: t.set_confirm_callback(None)),
    ("FirmwarePidTuner", lambda t: t.tune({}, gainsette.FirmwarePidConfig())),
    ("StaticFrictionMeasurer", lambda t: t.measure(gainsette.StaticFrictionConfig())),
    ("VelLpfTuner", lambda t: t.tune(gainsette.VelLpfConfig())),
])
def test_an_instance_made_without_init_refuses_use(name, call):
    cls = getattr(gainsette, name)
    with pytest.raises(TypeError, match="__init__ was never called"):
        call(cls.__new__(cls))
