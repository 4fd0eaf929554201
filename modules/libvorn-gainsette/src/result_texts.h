#pragma once

// One-line texts of the result records, as Python prints them. Reals are
// written like printf's %g (6 significant digits) under the classic locale, so
// the texts do not change with the process's locale.

#include <string>

#include "tuning_records.h"

namespace libvorn::gainsette {

std::string resultText(const AxisResult& result);
std::string resultText(const StepResponseData& recording);
std::string resultText(const PlantParams& plant);
std::string resultText(const VelocityTuneResult& result);
std::string resultText(const MotionTuneResult& result);
std::string resultText(const FirmwarePidResult& result);
std::string resultText(const StaticFrictionResult& result);
std::string resultText(const VelLpfResult& result);
std::string resultText(const ToleranceResult& result);
std::string resultText(const EncoderCalResult& result);

}  // namespace libvorn::gainsette
