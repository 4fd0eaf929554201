#include "heading_unwrap.h"

#include <cmath>

namespace libvorn::gainsette {

namespace {
// The one-turn correction uses these truncated values, not full-precision π.
constexpr double kHalfTurnShort = 3.14159265358979;
constexpr double kTurnShort = 6.28318530717958;
constexpr double kPi = 3.141592653589793;
}  // namespace

double correctOneTurn(double step) {
    if (step > kHalfTurnShort) return step - kTurnShort;
    if (step < -kHalfTurnShort) return step + kTurnShort;
    return step;
}

double wrapToPi(double step) {
    // In range already: leave the value exactly as it is.
    if (step >= -kPi && step <= kPi) return step;
    return std::remainder(step, 2.0 * kPi);
}

double HeadingUnwrap::addOneTurnCorrected(double heading) {
    accumulated += correctOneTurn(heading - previous);
    previous = heading;
    return accumulated;
}

double HeadingUnwrap::addShortestWay(double heading) {
    accumulated += wrapToPi(heading - previous);
    previous = heading;
    return accumulated;
}

double HeadingUnwrap::followNearest(double heading) {
    if (!std::isfinite(heading)) return heading;
    const double gap = heading - accumulated;
    // Whole turns only, and only when needed, so an unwrapped reading carries no rounding.
    accumulated = std::abs(gap) <= kPi ? heading : heading - std::round(gap / (2.0 * kPi)) * (2.0 * kPi);
    previous = heading;
    return accumulated;
}

}  // namespace libvorn::gainsette
