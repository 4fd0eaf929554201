"""Texts of the result records; filled records are pinned by the C++ tests."""

import pytest

import gainsette

DEFAULT_TEXTS = {
    "AxisResult": "AxisResult(max_velocity=0, acceleration=0, deceleration=0)",
    "StepResponseData": "StepResponseData(n_samples=0)",
    "PlantParams": 'PlantParams(Ks=0, Tu=0, Tg=0, method="")',
    "VelocityTuneResult": 'VelocityTuneResult(axis="", accepted=False, kp=0, ki=0, kd=0, baseline_ise=0, tuned_ise=0)',
    "MotionTuneResult": 'MotionTuneResult(param="", kp=0->0, kd=0->0, score=0->0, iters=0)',
    "FirmwarePidResult": "FirmwarePidResult(port=-1, accepted=False, kp=0, ki=0, kd=0, baseline_ise=0, tuned_ise=0)",
    "StaticFrictionResult": "StaticFrictionResult(port=-1, ks_pos=0%, ks_neg=0%, ks_avg=0%, measured=False)",
    "VelLpfResult": "VelLpfResult(port=-1, alpha 0.5->0.5, score=0, applied=False)",
    "ToleranceResult": "ToleranceResult(distance=0.01m, angle=0.035rad, updated=[dist=N, angle=N])",
    "EncoderCalResult": "EncoderCalResult(success=False, imu=0rad, odom=0rad)",
}

PLAIN_RECORDS = [
    "CharacterizeConfig", "VelocityTuneConfig", "MotionTuneConfig", "FirmwarePidConfig", "StaticFrictionConfig",
    "VelLpfConfig", "ToleranceConfig", "EncoderCalConfig", "GainsetteConfig", "GainsetteResult",
]


@pytest.mark.parametrize("cls,text", DEFAULT_TEXTS.items())
def test_default_result_texts(cls, text):
    record = getattr(gainsette, cls)()
    assert repr(record) == text
    assert str(record) == text


@pytest.mark.parametrize("cls", PLAIN_RECORDS)
def test_configs_and_pipeline_result_print_as_plain_objects(cls):
    assert "__repr__" not in vars(getattr(gainsette, cls))
    assert repr(getattr(gainsette, cls)()).startswith(f"<gainsette.{cls} object at 0x")


def test_views_print_the_stored_record():
    result = gainsette.GainsetteResult()
    assert repr(result.tolerances) == DEFAULT_TEXTS["ToleranceResult"]
    assert repr(result.encoder_cal) == DEFAULT_TEXTS["EncoderCalResult"]
    assert repr(gainsette.FirmwarePidResult().plant) == DEFAULT_TEXTS["PlantParams"]
