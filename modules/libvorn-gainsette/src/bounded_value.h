#pragma once

namespace libvorn::gainsette {

// Bounds value by high first, then by low: with low above high a large value
// still gives high, and a NaN passes through unchanged for the caller to see.
inline double boundedHighFirst(double value, double low, double high) {
    if (value > high) return high;
    if (value < low) return low;
    return value;
}

}  // namespace libvorn::gainsette
