"""The gainsette module itself: docstring, what it registers and in which order, robot types, its entry."""

import gc
import sys
import types

import pytest

import gainsette
from support import run_python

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


def test_module_docstring():
    assert gainsette.__doc__ == "Python bindings for libvorn-gainsette (DriveCharacterizer, VelocityTuner)"


def test_attributes_follow_the_registration_order():
    public = [name for name in vars(gainsette) if not name.startswith("__")]
    assert public == REGISTRATION_ORDER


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


# ---- the module entry (bindings/common), through the test-only probe module ----

def live_modules(name):
    gc.collect()
    return [o for o in gc.get_objects() if isinstance(o, types.ModuleType) and o.__name__ == name]


@pytest.mark.parametrize("version", ["3.12.4 (main, Jun  6 2024)", "3.14.0", "3.130", "3.1", "4.13.0"])
def test_version_gate_refuses_other_series_naming_both_versions(probe, version):
    with pytest.raises(ImportError) as caught:
        probe.run_entry(version, "ok")
    assert str(caught.value) == ("Python version mismatch: module was compiled for Python 3.13, "
                                 f"but the interpreter version is incompatible: {version}.")
    assert caught.value.__cause__ is None
    assert live_modules("vorn_entry_target") == []


@pytest.mark.parametrize("version", ["3.13", "3.13.0", "3.13.5+", "3.13 (main)", "3.13a1"])
def test_version_gate_passes_313_followed_by_a_non_digit(probe, version):
    module = probe.run_entry(version, "ok")
    assert module.__name__ == "vorn_entry_target" and module.registered is True


def test_python_error_in_the_body_becomes_chained_initialization_failure(probe):
    with pytest.raises(ImportError) as caught:
        probe.run_entry(sys.version, "python_error")
    assert str(caught.value) == "initialization failed"
    assert type(caught.value.__cause__) is ValueError
    assert str(caught.value.__cause__) == "probe registration error"
    del caught
    assert live_modules("vorn_entry_target") == []  # the partly built module is released


def test_native_failure_in_the_body_becomes_import_error_with_its_message(probe):
    with pytest.raises(ImportError) as caught:
        probe.run_entry(sys.version, "native_error")
    assert str(caught.value) == "probe native failure"
    assert caught.value.__cause__ is None
    del caught
    assert live_modules("vorn_entry_target") == []


def test_registration_clash_fails_the_import_and_releases_the_module():
    # A second copy of the library registers the same native types again.
    done = run_python("""
        import gc, os, shutil, sys, tempfile, types
        import gainsette
        copy = os.path.join(tempfile.mkdtemp(), os.path.basename(gainsette.__file__))
        shutil.copy(gainsette.__file__, copy)
        # Import the copy under the same name, then put the first module back.
        del sys.modules["gainsette"]
        sys.path.insert(0, os.path.dirname(copy))
        try:
            import gainsette as second
        except ImportError as error:
            print(str(error), repr(error.__cause__))
        sys.path.pop(0)
        sys.modules["gainsette"] = gainsette
        gc.collect()
        print(sum(1 for o in gc.get_objects() if isinstance(o, types.ModuleType) and o.__name__ == "gainsette"))
        print(repr(gainsette.AxisResult()))
        shutil.rmtree(os.path.dirname(copy))
    """)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [
        'generic_type: type "AxisResult" is already registered! None',
        "1",
        "AxisResult(max_velocity=0, acceleration=0, deceleration=0)",
    ]
