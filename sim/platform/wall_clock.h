#pragma once

namespace libvorn::sim {

// Seconds on the monotonic clock since this function's first call in the process.
double wallClockSeconds();

}  // namespace libvorn::sim
