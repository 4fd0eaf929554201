#pragma once

namespace libvorn::gainsette {

// A usable duration whose samples at sampleHz (below 1 counting as 1) fit
// a recording; anything else is refused before a motor moves.
bool isRecordable(int sampleHz, double durationSeconds);

}  // namespace libvorn::gainsette
