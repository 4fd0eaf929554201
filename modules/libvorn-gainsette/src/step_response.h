#pragma once

// The numeric core shared by the step-response tuners: scoring a recording,
// identifying a first-order-plus-dead-time plant and turning it into gains.
// Every function is pure: no state, no logging, nothing thrown.

#include <optional>
#include <vector>

#include "gains.h"
#include "tuning_records.h"

namespace libvorn::gainsette {

// Trapezoidal integral of (commanded - measured)^2 over the recording.
double computeIse(const StepResponseData& data);

// Mean of computeIse over the recordings; 0 for none.
double meanIse(const std::vector<StepResponseData>& recordings);

// Element-wise mean over the shortest list of all recordings.
StepResponseData averageResponses(const std::vector<StepResponseData>& recordings);

// Mean magnitude of the last fifth of the response.
double tailMeanAbs(const std::vector<double>& response);

struct QuadraticFit {
    double slope = 0.0;      // first derivative at the centre sample
    double curvature = 0.0;  // second derivative there
};

// Least-squares parabola over samples centre-halfWidth .. centre+halfWidth.
QuadraticFit localQuadraticFit(const std::vector<double>& times, const std::vector<double>& response,
                               int centre, int halfWidth);

// Tangent at the steepest inflection; empty when the response has none.
std::optional<PlantParams> identifyPlantInflection(const StepResponseData& data, double command);

// From the 10 % and 63 % rise times; always a plant, whose Ks may be <= 0.
PlantParams identifyPlantRiseTime(const StepResponseData& data, double command);

// Chien-Hrones-Reswick gains; all zero for a plant that is not positive.
drive::PidGains chrGains(const PlantParams& plant, double kpScale, double kiScale, double kdScale);

}  // namespace libvorn::gainsette
