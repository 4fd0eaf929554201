#pragma once

#include <cstddef>

namespace libvorn::gainsette {

// Most samples one recording reserves up front or may take: about an hour at 500 Hz.
inline constexpr double kMaxRecordingSamples = 2.0e6;

// Room to reserve for a recording of `durationSeconds` at `sampleHz`: 1.1 x
// rate x duration, truncated, so appending does not reallocate in the normal
// case. Capped, so a long duration grows the list as it fills instead of
// reserving it all up front; not positive gives 0.
std::size_t recordingCapacity(int sampleHz, double durationSeconds);

// A duration a sampling loop can run for: finite and not negative.
bool isUsableDuration(double seconds);

}  // namespace libvorn::gainsette
