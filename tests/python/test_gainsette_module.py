"""The gainsette module itself: docstring, what it registers and in which order, robot types."""

import os
import subprocess
import sys
import textwrap

import gainsette

REGISTRATION_ORDER = [
    "AxisResult", "CharacterizeConfig", "DriveCharacterizer",
    "StepResponseData", "PlantParams", "VelocityTuneResult", "VelocityTuneConfig", "VelocityTuner",
    "MotionTuneResult", "MotionTuneConfig", "MotionTuner",
    "FirmwarePidConfig", "FirmwarePidResult", "FirmwarePidTuner",
    "StaticFrictionConfig", "StaticFrictionResult", "StaticFrictionMeasurer",
    "VelLpfConfig", "VelLpfResult", "VelLpfTuner",
    "ToleranceConfig", "ToleranceResult", "derive_tolerances",
    "EncoderCalConfig", "EncoderCalResult", "EncoderCalibrator",
    "GainsetteConfig", "GainsetteResult", "Gainsetter",
]
RECORDS = [
    "AxisResult", "CharacterizeConfig", "StepResponseData", "PlantParams", "VelocityTuneResult",
    "VelocityTuneConfig", "MotionTuneResult", "MotionTuneConfig", "FirmwarePidConfig", "FirmwarePidResult",
    "StaticFrictionConfig", "StaticFrictionResult", "VelLpfConfig", "VelLpfResult", "ToleranceConfig",
    "ToleranceResult", "EncoderCalConfig", "EncoderCalResult", "GainsetteConfig", "GainsetteResult",
]


def run_python(code):
    """Runs code in a fresh interpreter, so what is imported there does not depend on this session."""
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                          env=dict(os.environ), timeout=60)


def test_module_docstring():
    assert gainsette.__doc__ == "Python bindings for libvorn-gainsette (DriveCharacterizer, VelocityTuner)"


def test_attributes_follow_the_registration_order():
    public = [name for name in vars(gainsette) if not name.startswith("__")]
    assert set(RECORDS) <= set(public)
    # Nothing besides the listed names, and those present in their fixed order.
    assert public == [name for name in REGISTRATION_ORDER if name in public]


def test_import_pulls_in_no_other_package():
    done = run_python("""
        import sys
        before = set(sys.modules)
        import gainsette
        print(sorted(set(sys.modules) - before - {"gainsette"}))
    """)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "[]"


def test_robot_gain_types_are_not_registered_by_gainsette():
    done = run_python("""
        import gainsette
        record = gainsette.VelocityTuneResult()
        for field in ("pid", "ff"):
            try:
                getattr(record, field)
            except TypeError as error:
                assert str(error).startswith("Unable to convert function return value to a Python type!"), error
                assert isinstance(error.__cause__, TypeError)
                assert str(error.__cause__).startswith("Unregistered type : "), error.__cause__
            else:
                raise AssertionError(field + " read without the robot library")
        print(repr(record))
    """)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith('VelocityTuneResult(axis=""')


def test_robot_gain_types_read_back_once_the_robot_library_is_imported():
    done = run_python("""
        import libvorn_mock
        import gainsette
        record = gainsette.VelocityTuneResult()
        assert type(record.pid) is libvorn_mock.PidGains, type(record.pid)
        assert type(record.ff) is libvorn_mock.Feedforward, type(record.ff)
        print((record.pid.kp, record.pid.ki, record.pid.kd), (record.ff.kS, record.ff.kV, record.ff.kA))
    """)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "(0.0, 0.0, 0.0) (0.0, 1.0, 0.0)"
