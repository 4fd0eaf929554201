/*
 * Admits a recording only when its duration is usable and its sample count at the effective rate
 * stays within kMaxRecordingSamples.
 */
#include "recording_limits.h"

#include "fixed_rate_pacer.h"
#include "recording_capacity.h"

namespace libvorn::gainsette {

bool isRecordable(int sampleHz, double durationSeconds) {
    return isUsableDuration(durationSeconds) &&
           static_cast<double>(effectiveSampleRate(sampleHz)) * durationSeconds <= kMaxRecordingSamples;
}

}  // namespace libvorn::gainsette
