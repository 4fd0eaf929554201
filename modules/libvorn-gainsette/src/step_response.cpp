/*
 * Scores and models step responses. computeIse and meanIse measure tracking error, and
 * averageResponses merges repeated runs. identifyPlantInflection or identifyPlantRiseTime reduces
 * a recording to Ks, Tu and Tg, which chrGains turns into PID gains. Lists of unequal length are
 * read only up to sampleCount.
 */
#include "step_response.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace libvorn::gainsette {

namespace {

// Samples every list of the recording holds; equal-length lists give the
// length of `times`.
std::size_t sampleCount(const StepResponseData& data) {
    return std::min({data.times.size(), data.commanded.size(), data.measured.size()});
}

// Mean of measured[start .. n-1], with start the truncation of 0.9 n.
double steadyState(const std::vector<double>& measured, int n) {
    // E.g. n = 100 averages samples 90..99; n = 5 uses only sample 4; n = 0 sums nothing and
    // divides by 1, giving 0.
    const int start = std::max(0, static_cast<int>(0.9 * static_cast<double>(n)));
    double sum = 0.0;
    for (int k = start; k < n; ++k) sum += measured[static_cast<std::size_t>(k)];
    return sum / static_cast<double>(std::max(1, n - start));
}

}  // namespace

double computeIse(const StepResponseData& data) {
    const std::size_t n = sampleCount(data);
    if (n < 2) return 0.0;
    double sum = 0.0;
    double previousError = data.commanded[0] - data.measured[0];
    for (std::size_t i = 1; i < n; ++i) {
        const double error = data.commanded[i] - data.measured[i];
        // E.g. errors 1 then 3 over 0.01 s add 0.5 * (1 + 9) * 0.01 = 0.05.
        sum += 0.5 * (previousError * previousError + error * error) * (data.times[i] - data.times[i - 1]);
        previousError = error;
    }
    return sum;
}

double meanIse(const std::vector<StepResponseData>& recordings) {
    if (recordings.empty()) return 0.0;
    double sum = 0.0;
    for (const StepResponseData& recording : recordings) sum += computeIse(recording);
    return sum / static_cast<double>(recordings.size());
}

StepResponseData averageResponses(const std::vector<StepResponseData>& recordings) {
    StepResponseData mean;
    if (recordings.empty()) return mean;
    std::size_t length = sampleCount(recordings.front());
    // Samples beyond the shortest recording are dropped from every one.
    for (const StepResponseData& recording : recordings) length = std::min(length, sampleCount(recording));
    if (length == 0) return mean;

    mean.times.assign(length, 0.0);
    mean.commanded.assign(length, 0.0);
    mean.measured.assign(length, 0.0);
    for (const StepResponseData& recording : recordings) {
        for (std::size_t k = 0; k < length; ++k) {
            mean.times[k] += recording.times[k];
            mean.commanded[k] += recording.commanded[k];
            mean.measured[k] += recording.measured[k];
        }
    }
    const double count = static_cast<double>(recordings.size());
    for (std::size_t k = 0; k < length; ++k) {
        mean.times[k] /= count;
        mean.commanded[k] /= count;
        mean.measured[k] /= count;
    }
    return mean;
}

double tailMeanAbs(const std::vector<double>& response) {
    const std::size_t n = response.size();
    if (n == 0) return 0.0;
    // E.g. n = 10 starts at 8 and averages two samples; n = 1 starts at 0.
    const std::size_t start = std::min(n - 1, static_cast<std::size_t>(0.8 * static_cast<double>(n)));
    double sum = 0.0;
    for (std::size_t k = start; k < n; ++k) sum += std::fabs(response[k]);
    return sum / static_cast<double>(n - start);
}

QuadraticFit localQuadraticFit(const std::vector<double>& times, const std::vector<double>& response,
                               int centre, int halfWidth) {
    const int n = static_cast<int>(std::min(times.size(), response.size()));
    if (centre < 0 || centre >= n) return {};
    const int lo = std::max(0, centre - halfWidth);
    const int hi = std::min(n - 1, centre + halfWidth);
    // A parabola needs three points; near the ends the window is cut, e.g. centre 1 with
    // half-width 3 uses samples 0..4.
    if (hi - lo < 2) return {};

    // Offsets are taken from the centre time, so the fitted linear and quadratic terms give the
    // derivatives there.
    const double tc = times[static_cast<std::size_t>(centre)];
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0;
    double y0 = 0.0, y1 = 0.0, y2 = 0.0;
    for (int k = lo; k <= hi; ++k) {
        const double d = times[static_cast<std::size_t>(k)] - tc;
        const double v = response[static_cast<std::size_t>(k)];
        const double d2 = d * d;
        s0 += 1.0;
        s1 += d;
        s2 += d2;
        s3 += d2 * d;
        s4 += d2 * d2;
        y0 += v;
        y1 += d * v;
        y2 += d2 * v;
    }

    // Determinant of the normal-equation matrix [[s0 s1 s2] [s1 s2 s3] [s2 s3 s4]]; Cramer's rule
    // then gives the linear term a1 and the quadratic term a2, and the constant term is not
    // needed.
    const double det = (s4 * s2 - s3 * s3) * s0 - (s4 * s1 - s3 * s2) * s1 + (s3 * s1 - s2 * s2) * s2;
    if (std::fabs(det) < 1e-30) return {};
    const double a1 = ((y1 * s4 - y2 * s3) * s0 - (y0 * s4 - y2 * s2) * s1 + (y0 * s3 - y1 * s2) * s2) / det;
    const double a2 = ((y2 * s2 - y1 * s3) * s0 - (y2 * s1 - y0 * s3) * s1 + (y1 * s1 - y0 * s2) * s2) / det;
    // For a0 + a1 d + a2 d^2, the slope at d = 0 is a1 and the second derivative is 2 a2.
    return {a1, 2.0 * a2};
}

std::optional<PlantParams> identifyPlantInflection(const StepResponseData& data, double command) {
    const int n = static_cast<int>(sampleCount(data));
    // Fits run at 3 .. n-4 and the search reads k-1 from 4 on, so 9 samples leave only candidates
    // 4 and 5.
    if (n < 9) return std::nullopt;
    const double ySteady = steadyState(data.measured, n);

    std::vector<double> slope(static_cast<std::size_t>(n), 0.0);
    std::vector<double> curv(static_cast<std::size_t>(n), 0.0);
    for (int k = 3; k < n - 3; ++k) {
        const QuadraticFit fit = localQuadraticFit(data.times, data.measured, k, 3);
        slope[static_cast<std::size_t>(k)] = fit.slope;
        curv[static_cast<std::size_t>(k)] = fit.curvature;
    }

    // The steepest sign change of the curvature; the earliest wins a tie.
    double best = 0.0;
    int index = -1;
    for (int k = 4; k < n - 3; ++k) {
        const auto at = static_cast<std::size_t>(k);
        // Zero curvature on either side is no sign change, and since best starts at 0, a flat
        // point is never chosen.
        if (curv[at - 1] * curv[at] < 0.0 && std::fabs(slope[at]) > best) {
            best = std::fabs(slope[at]);
            index = k;
        }
    }
    if (index < 0) return std::nullopt;

    const auto at = static_cast<std::size_t>(index);
    const double s = slope[at];
    const double ti = data.times[at];
    const double yi = data.measured[at];
    if (std::fabs(s) < 1e-12) return std::nullopt;
    if (!(std::fabs(command) > 1e-9)) return std::nullopt;
    // E.g. a steady 300 at command 50 gives Ks 6; a negative ratio is refused.
    const double ks = ySteady / command;
    if (!(ks > 0.0)) return std::nullopt;

    // The tangent meets the zero baseline at ta and the steady state Tg later.
    const double ta = ti - yi / s;
    const double tu = std::max(0.001, ta - data.times[0]);
    // E.g. ti 0.2 s, yi 100, slope 1000/s and steady 300 give ta 0.1 s, with the tangent reaching
    // 300 at 0.4 s, so Tg is 0.3 s; Tu is 0.1 s from a start at 0. Both are floored at 1 ms.
    const double tg = std::max(0.001, ((ySteady - yi) / s + ti) - ta);
    return PlantParams{ks, tu, tg, "inflection"};
}

PlantParams identifyPlantRiseTime(const StepResponseData& data, double command) {
    const int n = static_cast<int>(sampleCount(data));
    const double ySteady = steadyState(data.measured, n);
    const double ks = std::fabs(command) > 1e-9 ? ySteady / command : 0.0;
    // Thresholds and readings are compared as magnitudes, so a reverse step works: steady -200
    // gives 20 and 126.
    const double th10 = 0.1 * std::fabs(ySteady);
    const double th63 = 0.63 * std::fabs(ySteady);
    const double t0 = n > 0 ? data.times[0] : 0.0;

    // Times are never negative, so -1 marks "not reached".
    double t10 = -1.0;
    double t63 = -1.0;
    for (int k = 0; k < n; ++k) {
        const auto at = static_cast<std::size_t>(k);
        const double a = std::fabs(data.measured[at]);
        if (t10 < 0.0 && a >= th10) t10 = data.times[at];
        // The 63 % crossing is looked for only from the 10 % one on; if one sample meets both, Tg
        // falls to its 0.01 s floor.
        if (t10 >= 0.0 && a >= th63) {
            t63 = data.times[at];
            break;
        }
    }
    const double tu = t10 >= 0.0 ? std::max(0.01, t10 - t0) : 0.01;
    const double tg = (t10 >= 0.0 && t63 >= 0.0 && t63 > t10) ? std::max(0.01, t63 - t10) : 0.01;
    return PlantParams{ks, tu, tg, "rise_time"};
}

drive::PidGains chrGains(const PlantParams& plant, double kpScale, double kiScale, double kdScale) {
    if (!(plant.Ks > 0.0) || !(plant.Tu > 0.0) || !(plant.Tg > 0.0)) return {};
    // E.g. Tg 0.3, Tu 0.1, Ks 6 and kpScale 0.6 give kp 0.3; kiScale 1 then gives ki 1, and
    // kdScale 0.5 gives kd 0.025.
    const double kp = (plant.Tg * kpScale) / (plant.Tu * plant.Ks);
    if (!(kp > 0.0)) return {};
    const double ki = (kp * kiScale) / plant.Tg;
    const double kd = (plant.Tg * kdScale) / plant.Ks;
    return {kp, ki, kd};
}

}  // namespace libvorn::gainsette
