#pragma once

namespace libvorn::gainsette {

// Most samples one recording may take: about an hour at 500 Hz.
inline constexpr double kMaxRecordingSamples = 2.0e6;

// A usable duration whose samples at sampleHz (below 1 counting as 1) fit
// a recording; anything else is refused before a motor moves.
bool isRecordable(int sampleHz, double durationSeconds);

}  // namespace libvorn::gainsette
