/*
 * Sizes recording reservations and judges sampling durations.
 */
#include "recording_capacity.h"

#include <cmath>

namespace libvorn::gainsette {

std::size_t recordingCapacity(int sampleHz, double durationSeconds) {
    const double wanted = static_cast<double>(sampleHz) * durationSeconds * 1.1;
    // The negated test also turns NaN into 0; e.g. 100 Hz for 2 s wants 220.
    if (!(wanted > 0.0)) return 0;
    return static_cast<std::size_t>(std::fmin(wanted, kMaxRecordingSamples));
}

bool isUsableDuration(double seconds) {
    return std::isfinite(seconds) && seconds >= 0.0;
}

}  // namespace libvorn::gainsette
